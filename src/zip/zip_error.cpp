#include "zip/zip_error.hpp"
