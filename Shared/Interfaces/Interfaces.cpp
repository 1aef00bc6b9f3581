/*
 * Runs each interface's own registration function in turn, so one call covers all seven.
 */
#include "Interfaces.h"

void registerApplicationInterfaces() {
    registerMainWindowInterface();
    registerPrintingInterface();
    registerDriverInterface();
    registerWebInterface();
    registerHelpInterface();
    registerAboutInterface();
    registerPeoplePickerInterface();
}
