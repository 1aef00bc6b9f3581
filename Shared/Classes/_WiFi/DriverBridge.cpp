#include "DriverBridge.h"

std::shared_ptr<DriverBridge> gutenprint;
std::shared_ptr<DriverBridge> hplip;
