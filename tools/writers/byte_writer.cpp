#include "byte_writer.h"
