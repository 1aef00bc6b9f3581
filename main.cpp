/*
 * Hands the process over to the app delegate and exits with its result.
 */
#include "KestrovaAppDelegate.h"

int main(int argc, char** argv) {
    return KestrovaAppDelegate::runApplication(argc, argv);
}
