#pragma once
// A widget that paints itself grey (128, 128, 128), for the display tests:
// what the display did not draw shows it.

#include <QColor>
#include <QPainter>
#include <QWidget>

class GreyWidget : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
  }
};
