// The GoogleTest executables' start under Wine. CTest reads their codes
// from Wine's Unix side, so they end as the programs do (see
// platform/ce/wine.h): on a loaded machine a passing run would otherwise
// read as killed.
#include <gtest/gtest.h>

#include "platform/ce/wine.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    kivlode::ce::EndProcess(static_cast<unsigned>(RUN_ALL_TESTS()));
}
