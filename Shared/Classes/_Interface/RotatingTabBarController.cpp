/*
 * Passes the proposed orientation to the application delegate's static rule and returns its
 * answer.
 */
#include "RotatingTabBarController.h"

#include "KestrovaAppDelegate.h"

bool RotatingTabBarController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return KestrovaAppDelegate::rotationAllowed(orientation);
}
