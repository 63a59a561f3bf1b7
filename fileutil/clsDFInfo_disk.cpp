#include "fileutil/clsDFInfo.h"
