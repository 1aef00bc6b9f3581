#pragma once

#include "RotatingViewController.h"

// The home screen, the root of the first tab. Its content (the printer row and
// the content buttons) comes with the home screen's own work; until then it is
// a plain view.
class RootViewController : public RotatingViewController {};
