#include "stmt.h"
