/*
 * Lets the application delegate's static rule decide whether a table screen may turn.
 */
#include "RotatingTableViewController.h"

#include "KestrovaAppDelegate.h"

bool RotatingTableViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return KestrovaAppDelegate::rotationAllowed(orientation);
}
