#include <gtest/gtest.h>

#include "files/SharedSlice.h"

// Slices share their buffer, yet a change to any of them, or to the whole, is seen by no other,
// and they outlive the array they were cut from.
TEST(SharedSlice, SlicesStayIndependentAndOutliveTheWhole) {
  QList<QByteArray> slices;
  {
    QByteArray whole("alpha\nbeta\ngamma");
    const SliceMaker maker(whole, 2);
    slices = {maker.Make(0, 5), SharedSlice(whole, 6, 4), maker.Make(11, 5)};
    EXPECT_EQ(slices[0].constData(), whole.constData()) << "no copy";
    whole[0] = 'A';  // the whole detaches
    EXPECT_EQ(slices[0], "alpha");
  }
  slices[1].append("!!");  // grows in place of nothing another slice holds, or detaches
  slices[0][0] = 'X';
  slices[2].prepend("<");
  EXPECT_EQ(slices, (QList<QByteArray>{"Xlpha", "beta!!", "<gamma"}));
  slices.removeFirst();
  slices.removeFirst();
  slices[0].append(QByteArray(100, 'z'));  // the last holder of the buffer
  EXPECT_EQ(slices[0], QByteArray("<gamma") + QByteArray(100, 'z'));
}
