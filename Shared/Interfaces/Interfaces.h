#pragma once

// The application's interface files, registered by name with the platform's
// interface registry.
inline constexpr const char* MainInterfaceName = "MainWindow";

void registerApplicationInterfaces();
void registerMainWindowInterface();
void registerPrintingInterface();
void registerDriverInterface();
void registerWebInterface();
void registerHelpInterface();
void registerAboutInterface();
void registerPeoplePickerInterface();
