#include "Interfaces.h"

void registerApplicationInterfaces() {
    registerMainWindowInterface();
    registerPrintingInterface();
    registerWebInterface();
    registerHelpInterface();
    registerAboutInterface();
}
