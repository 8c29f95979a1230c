#pragma once

// The program's secondary windows. Each is created once at start-up and only
// shown and hidden afterwards; their content is built by their own subsystems.
// The print preview TForm4 is made anew for each run by the report controller.
#include "app/TForm5.h"
#include "callerid/ui/TForm3.h"
#include "output/ui/TForm6.h"
#include "settings/ui/TForm2.h"
