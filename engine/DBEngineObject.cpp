#include "engine/DBEngineObject.h"

#include <QFile>

namespace engine {

mervane::jet::DBEngine& DBEngineObject() {
  // Made at first use; lives until the program ends.
  static mervane::jet::DBEngine theEngine;
  return theEngine;
}

std::string EnginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace engine
