#include "run/cleaning_run.hpp"
