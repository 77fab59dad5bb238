#include "app/theme.hpp"
