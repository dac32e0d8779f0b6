#include "core/mivoLog.h"

int main()
{
    logInfo("Glass Harbour starting");
    return 0;
}
