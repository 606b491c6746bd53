#include "settings/plist.h"
