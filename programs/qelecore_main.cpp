// The console engines qelecore64 and qelecore.
#include "run/qelecore35.h"

int main(int argc, char* argv[]) {
    return qelecore_main(argc, argv);
}
