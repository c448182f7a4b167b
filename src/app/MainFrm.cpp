#include "app/MainFrm.h"

TForm1::TForm1(QWidget *parent) : QMainWindow(parent) { setWindowTitle("Form1"); }
