#include "Main.h"

#include <QApplication>

namespace velquist {

int Main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}

}  // namespace velquist
