// A model file that includes the link layer above it.
#pragma once

#include "link/serial_line.h"
#include "model/fields.h"
#include <QString>
