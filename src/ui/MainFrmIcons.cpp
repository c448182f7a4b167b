#include "ui/MainFrmIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Every picture is drawn on a 16 x 16 grid; the painter is scaled for larger copies.

const QColor kOutline(60, 60, 60);

void OpenFolder(QPainter &p) {
  p.setPen(QPen(QColor(140, 100, 20), 1));
  p.setBrush(QColor(225, 180, 60));
  p.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 13.5}, {1.5, 13.5}}));
  p.setBrush(QColor(255, 220, 110));
  p.drawPolygon(QPolygonF({{1.5, 13.5}, {4, 7.5}, {15.5, 7.5}, {13, 13.5}}));
}

void ExitDoor(QPainter &p) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(235, 235, 235));
  p.drawRect(QRectF(2.5, 1.5, 8, 13));
  p.setBrush(QColor(150, 90, 40));
  p.drawPolygon(QPolygonF({{2.5, 1.5}, {7.5, 3}, {7.5, 15.5}, {2.5, 14.5}}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(240, 200, 60));
  p.drawEllipse(QPointF(6.3, 9), 0.8, 0.8);
  p.setPen(QPen(QColor(200, 30, 30), 2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(9, 8), QPointF(13, 8));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 30, 30));
  p.drawPolygon(QPolygonF({{12.5, 5}, {15.8, 8}, {12.5, 11}}));
}

void LinesArrowDown(QPainter &p) {
  p.setPen(QPen(QColor(90, 90, 90), 1.5, Qt::SolidLine, Qt::FlatCap));
  for (double y : {3.0, 6.5, 10.0, 13.5})
    p.drawLine(QPointF(1, y), QPointF(8, y));
  p.setPen(QPen(QColor(30, 90, 200), 2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(12, 1.5), QPointF(12, 10));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 90, 200));
  p.drawPolygon(QPolygonF({{8.5, 9}, {15.5, 9}, {12, 15}}));
}

void MapSheet(QPainter &p, double top = 1.5, double bottom = 14.5) {
  const QPolygonF sheet({{1.5, top + 1},
                         {5.5, top},
                         {10.5, top + 1},
                         {14.5, top},
                         {14.5, bottom - 1},
                         {10.5, bottom},
                         {5.5, bottom - 1},
                         {1.5, bottom}});
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(200, 235, 190));
  p.drawPolygon(sheet);
  p.setPen(QPen(QColor(120, 160, 110), 1));
  p.drawLine(QPointF(5.5, top), QPointF(5.5, bottom - 1));
  p.drawLine(QPointF(10.5, top + 1), QPointF(10.5, bottom));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(120, 180, 235));
  p.drawEllipse(QPointF(11.5, top + 3.5), 2.2, 1.6);
  p.setPen(QPen(QColor(210, 40, 40), 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({{2.5, bottom - 2}, {6, (top + bottom) / 2}, {9, bottom - 3}, {13.5, top + 6}}));
}

void PrintedMap(QPainter &p) {
  MapSheet(p, 0.5, 9.5);
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(170, 170, 175));
  p.drawRect(QRectF(0.5, 8.5, 15, 6));
  p.setBrush(QColor(240, 240, 240));
  p.drawRect(QRectF(3.5, 12.5, 9, 3));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 200, 60));
  p.drawRect(QRectF(12.5, 10, 1.5, 1.5));
}

void FormWithFields(QPainter &p) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(236, 236, 236));
  p.drawRect(QRectF(0.5, 1.5, 15, 13));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 80, 180));
  p.drawRect(QRectF(1, 2, 14, 2.5));
  for (double y : {6.0, 8.7, 11.4}) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawLine(QPointF(2, y + 1), QPointF(5, y + 1));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, y - 0.5, 7.5, 2.3));
  }
}

void Brush(QPainter &p) {
  p.setPen(QPen(QColor(120, 70, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(14, 2), QPointF(8.5, 7.5));
  p.setPen(QPen(QColor(150, 150, 160), 3, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(8.8, 7.2), QPointF(6.8, 9.2));
  p.setPen(QPen(kOutline, 0.8));
  p.setBrush(QColor(220, 40, 40));
  QPainterPath tip;
  tip.moveTo(7.5, 8);
  tip.cubicTo(9, 11, 5, 14, 1, 15);
  tip.cubicTo(2, 11, 4, 8, 6.5, 7.8);
  tip.closeSubpath();
  p.drawPath(tip);
}

void MagnifierFrame(QPainter &p) {
  p.setPen(QPen(QColor(40, 90, 180), 1, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, 13, 11));
  p.setPen(QPen(kOutline, 1.5));
  p.setBrush(QColor(200, 230, 255, 200));
  p.drawEllipse(QPointF(7, 6.5), 3.8, 3.8);
  p.setPen(QPen(QColor(110, 70, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 9.5), QPointF(14.5, 14.5));
}

void ColouredPath(QPainter &p) {
  const std::vector<QPointF> pts = {{1.5, 13}, {5, 6}, {9, 10}, {12, 3}, {14.5, 7}};
  const QColor colours[] = {QColor(220, 40, 40), QColor(40, 160, 40), QColor(40, 80, 210), QColor(240, 150, 20)};
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    p.setPen(QPen(colours[i], 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pts[i], pts[i + 1]);
  }
  p.setPen(QPen(kOutline, 0.8));
  p.setBrush(Qt::white);
  for (const auto &pt : pts)
    p.drawEllipse(pt, 1.3, 1.3);
}

void Calculator(QPainter &p) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(110, 110, 120));
  p.drawRoundedRect(QRectF(2.5, 0.5, 11, 15), 1.5, 1.5);
  p.setBrush(QColor(190, 220, 170));
  p.drawRect(QRectF(4, 2, 8, 3));
  p.setPen(Qt::NoPen);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      p.setBrush(r == 2 && c == 2 ? QColor(240, 140, 30) : QColor(235, 235, 235));
      p.drawRect(QRectF(4 + c * 3, 6.5 + r * 3, 2, 2));
    }
}

void AreaA(QPainter &p) {
  p.setPen(QPen(QColor(20, 110, 20), 1));
  p.setBrush(QColor(70, 180, 70));
  p.drawPolygon(QPolygonF({{1, 4}, {7, 0.8}, {15, 3}, {14, 13}, {8, 15.2}, {1.5, 12}}));
  p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({{4.5, 12.5}, {8, 3.5}, {11.5, 12.5}}));
  p.drawLine(QPointF(5.8, 9.3), QPointF(10.2, 9.3));
}

void NetworkStar(QPainter &p) {
  const std::vector<QPointF> n = {{1.5, 14}, {5, 9}, {2, 4}, {9, 12}, {14, 14}, {12, 8}};
  const std::pair<int, int> links[] = {{0, 1}, {1, 2}, {1, 3}, {3, 4}, {3, 5}, {0, 3}};
  p.setPen(QPen(QColor(210, 30, 30), 1.4, Qt::SolidLine, Qt::RoundCap));
  for (auto [a, b] : links)
    p.drawLine(n[a], n[b]);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(160, 20, 20));
  for (const auto &pt : n)
    p.drawEllipse(pt, 1.1, 1.1);
  QPolygonF star;
  const QPointF c(11.5, 3.8);
  for (int i = 0; i < 10; ++i) {
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const double r = i % 2 == 0 ? 3.6 : 1.5;
    star << c + QPointF(r * std::cos(a), r * std::sin(a));
  }
  p.setPen(QPen(QColor(10, 30, 120), 0.6));
  p.setBrush(QColor(40, 90, 230));
  p.drawPolygon(star);
}

void Floppy(QPainter &p) {
  p.setPen(QPen(QColor(20, 30, 70), 1));
  p.setBrush(QColor(40, 70, 160));
  p.drawPolygon(QPolygonF({{0.5, 0.5}, {13, 0.5}, {15.5, 3}, {15.5, 15.5}, {0.5, 15.5}}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 200, 205));
  p.drawRect(QRectF(4, 1, 8, 5));
  p.setBrush(QColor(40, 70, 160));
  p.drawRect(QRectF(9, 2, 2, 3));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 8.5, 11, 6.5));
  p.setPen(QPen(QColor(150, 150, 150), 0.8));
  p.drawLine(QPointF(4, 10.5), QPointF(12, 10.5));
  p.drawLine(QPointF(4, 12.5), QPointF(12, 12.5));
}

// Two zone outlines that overlap, the overlap marked with a red disc.
void CheckedZones(QPainter &p) {
  p.setPen(QPen(QColor(30, 60, 150), 1));
  p.setBrush(QColor(150, 190, 240));
  p.drawPolygon(QPolygonF({{0.5, 2}, {8.5, 0.5}, {9.5, 9}, {1.5, 10.5}}));
  p.setBrush(QColor(250, 230, 120));
  p.drawPolygon(QPolygonF({{6.5, 5}, {15, 4}, {15.5, 13}, {7, 14.5}}));
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(220, 30, 30));
  p.drawEllipse(QPointF(8, 7.5), 3.2, 3.2);
}

void Paint(QPainter &p, int index) {
  switch (index) {
  case 0:
    OpenFolder(p);
    break;
  case 1:
    ExitDoor(p);
    break;
  case 2:
    LinesArrowDown(p);
    break;
  case 3:
    MapSheet(p);
    break;
  case 4:
    PrintedMap(p);
    break;
  case 5:
    FormWithFields(p);
    break;
  case 6:
    Brush(p);
    break;
  case 7:
    MagnifierFrame(p);
    break;
  case 8:
    ColouredPath(p);
    break;
  case 9:
    Calculator(p);
    break;
  case 10:
    AreaA(p);
    break;
  case 11:
    NetworkStar(p);
    break;
  case 12:
    Floppy(p);
    break;
  case 13:
    CheckedZones(p);
    break;
  default:
    break;
  }
}

QPixmap Render(int index, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  Paint(p, index);
  return pm;
}

} // namespace

QIcon ImageList1(int index) {
  QIcon icon;
  if (index < 0 || index >= kImageList1Count)
    return icon;
  icon.addPixmap(Render(index, 16));
  icon.addPixmap(Render(index, 32));
  return icon;
}
