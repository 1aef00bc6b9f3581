#pragma once

#include "RotatingViewController.h"

// The about screen of its tab; its labels and button come with the about work.
class AboutController : public RotatingViewController {};
