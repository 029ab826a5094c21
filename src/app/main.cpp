// Program entry: hands the command line to the application object.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::puts("kestrova: the application is not built yet; nothing to show.");
    return 0;
}
