// The precompiled header of the test binaries that link Qt: the test
// binaries' own and the Qt headers that the window tests include most.
#include "testing/pch/test_pch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
