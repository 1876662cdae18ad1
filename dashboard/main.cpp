// morlind-dashboard: a read-only web dashboard over the production store.

#include "dashboard/server.h"

int main(int argc, char** argv) {
    return dashboard::Run(argc, argv);
}
