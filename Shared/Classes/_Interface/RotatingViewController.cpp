/*
 * Defers a plain screen's rotation decision to the application delegate's static rule.
 */
#include "RotatingViewController.h"

#include "KestrovaAppDelegate.h"

bool RotatingViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return KestrovaAppDelegate::rotationAllowed(orientation);
}
