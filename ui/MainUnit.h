#pragma once

class QApplication;

// Starts the program in its start-up order and runs the message loop; returns the exit code.
int RunTiraven(QApplication& app);
