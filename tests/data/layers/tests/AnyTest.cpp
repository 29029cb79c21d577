#include "product/MProduct.h"
