#include "app/mivoWinMain.h"

int main()
{
    return WinMain();
}
