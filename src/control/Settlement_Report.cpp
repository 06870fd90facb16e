// The settlement report.
#include "control/Settlement_Report.h"

void Write_Settlement_Report() {}
