#include "app/TavimoApp.h"

int main(int argc, char** argv) {
    CTavimoApp app(argc, argv);
    app.InitInstance();
    return 0;
}
