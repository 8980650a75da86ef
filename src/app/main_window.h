// The main window `root`: titled, with the program's icon, centred on the screen.
#pragma once

#include <QSize>

#include "job_form/job_form_pars.h"

class QWidget;

namespace trelmo {

struct WindowGeometry {
    int width = 0;
    int height = 0;
    int x = 0;  // may be negative on a screen smaller than the window
    int y = 0;
};

// The window centred on a screen: x = screen width / 2 - width / 2 and y likewise,
// computed as real numbers and truncated toward zero.
WindowGeometry centred_geometry(QSize screen, int width, int height);

// Creates and shows the main window with the title `soft_name`, the icon of get_icon_32()
// and the size of `job_pars`, centred on `screen`. Closing the window destroys it.
QWidget* getroot(const JobPars& job_pars, QSize screen);

// The size of the primary screen in pixels.
QSize primary_screen_size();

}  // namespace trelmo
