#pragma once

#include "trick/list_statics.h"

namespace vellmora {

// Shows the pointer and polls until the left button is down inside the ball or Enter is read.
void ballwait(ListStatics& s);

}  // namespace vellmora
