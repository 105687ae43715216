#pragma once

/// Makes plain Qt widgets read by assistive tools as what they are on the windows: a top-level
/// window made from a plain QWidget is a frame named by its title, a plain QFrame inside a window
/// is a panel that groups controls (not a second frame), and a checkable tool button without a
/// menu is a toggle button (checkable, checked and pressed while down) whatever the order in which
/// it was named and made checkable. Installing more than once changes nothing.
void installAccessibleWidgets();
