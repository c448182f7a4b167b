// The main window's 14 images and the drawing frame's logo: PNG files under src/ui/icons,
// compiled into the program (icons/tessarel_icons.qrc).
#pragma once

#include <QIcon>
#include <QImage>

constexpr int kImageList1Count = 14;

// 0 open folder, 1 exit door, 2 lines with a downward arrow, 3 map sheet, 4 printed map sheet,
// 5 form with fields, 6 brush, 7 magnifier over a frame, 8 coloured line path, 9 calculator,
// 10 green area marked A, 11 red line network with a blue star, 12 floppy disk, 13 two overlapping
// zones with a red mark. 16 x 16, with a sharper 32 x 32 copy for dense screens; a null icon for
// any other index.
QIcon ImageList1(int index);

// An image of the resource file, by its path under ":/icons/".
QImage ResourceImage(const char *path);
