#pragma once

class QMainWindow;

// Lets the keyboard reach a window's menu bar: F10, and Alt pressed and released alone, open
// its first menu, from where the arrows and the entries' underlined letters go on. Where the
// style already gives Alt this meaning (Windows), only F10 is added.
void EnableMenuBarKeys(QMainWindow& window);
