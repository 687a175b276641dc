// Our VST3 declarations against the published binary interface: the byte order of every interface
// id in memory and the vtable slot of every method a host calls (record sizes are pinned by
// static_assert in the headers themselves).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vst3/abi/Component.h"
#include "vst3/abi/Controller.h"
#include "vst3/abi/Factory.h"
#include "vst3/abi/Messages.h"
#include "vst3/abi/Processing.h"
#include "vst3/abi/RunLoop.h"
#include "vst3/abi/View.h"

namespace vessin::vst3::abi {
namespace {

// Prints the id's bytes in memory order, two upper-case digits each, so the result compares
// directly with the literals in the table below.
std::string hex(const Iid& id) {
  std::string s;
  char byte[4];
  for (char c : id.bytes_) {
    // The cast matters where char is signed: the byte 0xC0 would otherwise widen to 0xFFFFFFC0,
    // and the 4-byte buffer would cut that to "FFF".
    std::snprintf(byte, sizeof(byte), "%02X", static_cast<unsigned char>(c));
    s += byte;
  }
  return s;
}

// Hosts look interfaces up by comparing these 16 bytes, so one swapped byte makes an interface
// impossible to find. The first check uses a different value for each byte, so any reordering
// inside makeIid shows; the table then pins the ids themselves.
TEST(Vst3Abi, InterfaceIdsAreStoredMostSignificantByteFirstPerWord) {
  // The 16 bytes in memory, in order, equal the 32 hex digits of the four words.
  EXPECT_EQ(hex(makeIid(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)), "0102030405060708090A0B0C0D0E0F10");
  struct Row {
    const char* name;
    Iid id;
    const char* bytes;
  };
  // The expected digits are plain strings and do not pass through makeIid, so a mistake there
  // cannot cancel itself out. A new interface needs a row here with its id written out as one run
  // of 32 digits.
  const Row rows[] = {
      {"FUnknown", FUnknown::iid, "0000000000000000C000000000000046"},
      {"IPluginBase", IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
      {"IPluginFactory", IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
      {"IPluginFactory2", IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
      {"IPluginFactory3", IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
      {"IBStream", IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
      {"IComponent", IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
      {"IAudioProcessor", IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
      {"IProcessContextRequirements", IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0"},
      {"IEventList", IEventList::iid, "3A2C4214346349FEB2C4F397B9695A44"},
      {"IParameterChanges", IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
      {"IParamValueQueue", IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
      {"IConnectionPoint", IConnectionPoint::iid, "70A4156F6E6E4026989148BFAA60D8D1"},
      {"IMessage", IMessage::iid, "936F033BC6C047DBBB0882F813C1E613"},
      {"IAttributeList", IAttributeList::iid, "1E5F0AEBCC7F4533A254401138AD5EE4"},
      {"IHostApplication", IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
      {"IEditController", IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
      {"IEditController2", IEditController2::iid, "7F4EFE59F3204967AC27A3AEAFB63038"},
      {"IComponentHandler", IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
      {"IComponentHandler2", IComponentHandler2::iid, "F040B4B3A36045ECABCDC045B4D5A2CC"},
      {"IMidiMapping", IMidiMapping::iid, "DF0FF9F749B74669B63AB7327ADBF5E5"},
      {"IDataExchangeHandler", IDataExchangeHandler::iid, "36D551BD6FF54F08B48E830D8BD5A03B"},
      {"IDataExchangeReceiver", IDataExchangeReceiver::iid, "45A759DC84FA4907ABCB61752FC786B6"},
      {"IPlugView", IPlugView::iid, "5BC32507D06049EAA6151B522B755B29"},
      {"IPlugFrame", IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
      {"IRunLoop", IRunLoop::iid, "18C3536697764F1A9C5B83857A871389"},
      {"IEventHandler", IEventHandler::iid, "561E65C913A0496F813A2C35654D7983"},
      {"ITimerHandler", ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9"},
  };
  for (const Row& r : rows) EXPECT_EQ(hex(r.id), r.bytes) << r.name;
  // sameIid takes the raw byte pointer that queryInterface receives. A null pointer matches
  // nothing, not even FUnknown, whose id is mostly zeros.
  EXPECT_TRUE(sameIid(IComponent::iid.bytes_, IComponent::iid));
  EXPECT_FALSE(sameIid(IComponent::iid.bytes_, IAudioProcessor::iid));
  EXPECT_FALSE(sameIid(nullptr, FUnknown::iid));
}

// The vtable slot of a virtual member function: the Itanium ABI stores 1 + its byte offset in the
// vtable in the first word of the pointer to member.
template <class C, class R, class... A>
long slotOf(R (C::*method)(A...)) {
  // A pointer to member function is two words in this ABI: the vtable offset or address, then the
  // adjustment of this. The static_assert stops the build where that size does not hold, before
  // the memcpy could read past the pointer.
  long words[2];
  static_assert(sizeof(method) == sizeof(words));
  std::memcpy(words, &method, sizeof(words));
  // With 8-byte pointers a method in slot 2 lies at byte offset 16, is stored as 17, and (17 - 1)
  // / 8 gives 2 again.
  return (words[0] - 1) / static_cast<long>(sizeof(void*));
}

// Slots count on through the base interfaces: FUnknown fills 0 to 2, so an interface derived
// straight from it starts at 3. Checking a method late in an interface also guards those before
// it, because adding or dropping one of them shifts its number. Hosts call by slot, so a shift
// would run the wrong method.
TEST(Vst3Abi, MethodsSitInTheirVtableSlots) {
  EXPECT_EQ(slotOf(&FUnknown::queryInterface), 0);
  EXPECT_EQ(slotOf(&FUnknown::release), 2);
  EXPECT_EQ(slotOf(&IPluginBase::terminate), 4);
  EXPECT_EQ(slotOf(&IPluginFactory::createInstance), 6);
  // Each factory interface extends the one before, so getClassInfo2 follows createInstance
  // directly and getClassInfoUnicode follows getClassInfo2.
  EXPECT_EQ(slotOf(&IPluginFactory2::getClassInfo2), 7);
  EXPECT_EQ(slotOf(&IPluginFactory3::getClassInfoUnicode), 8);
  EXPECT_EQ(slotOf(&IPluginFactory3::setHostContext), 9);
  EXPECT_EQ(slotOf(&IBStream::tell), 6);
  // IComponent derives from IPluginBase, whose last method is terminate in slot 4, so its own
  // methods start at 5.
  EXPECT_EQ(slotOf(&IComponent::getControllerClassId), 5);
  EXPECT_EQ(slotOf(&IComponent::getBusInfo), 8);
  EXPECT_EQ(slotOf(&IComponent::setActive), 11);
  EXPECT_EQ(slotOf(&IComponent::getState), 13);
  // Slot 3 shows that IAudioProcessor derives straight from FUnknown and not from IComponent,
  // although one plug-in object commonly implements both.
  EXPECT_EQ(slotOf(&IAudioProcessor::setBusArrangements), 3);
  EXPECT_EQ(slotOf(&IAudioProcessor::getLatencySamples), 6);
  EXPECT_EQ(slotOf(&IAudioProcessor::process), 9);
  EXPECT_EQ(slotOf(&IAudioProcessor::getTailSamples), 10);
  EXPECT_EQ(slotOf(&IProcessContextRequirements::getProcessContextRequirements), 3);
  EXPECT_EQ(slotOf(&IEventList::getEvent), 4);
  EXPECT_EQ(slotOf(&IParameterChanges::addParameterData), 5);
  EXPECT_EQ(slotOf(&IParamValueQueue::addPoint), 6);
  EXPECT_EQ(slotOf(&IConnectionPoint::notify), 5);
  EXPECT_EQ(slotOf(&IMessage::getAttributes), 5);
  EXPECT_EQ(slotOf(&IAttributeList::getBinary), 10);
  EXPECT_EQ(slotOf(&IHostApplication::createInstance), 4);
  // The controller also extends IPluginBase, hence 5 for its first own method.
  EXPECT_EQ(slotOf(&IEditController::setComponentState), 5);
  EXPECT_EQ(slotOf(&IEditController::getParamNormalized), 14);
  EXPECT_EQ(slotOf(&IEditController::createView), 17);
  // IEditController2 is an interface of its own and not an extension of IEditController: its slots
  // start again at 3 instead of following createView in 17.
  EXPECT_EQ(slotOf(&IEditController2::openAboutBox), 5);
  EXPECT_EQ(slotOf(&IComponentHandler::restartComponent), 6);
  EXPECT_EQ(slotOf(&IComponentHandler2::finishGroupEdit), 6);
  EXPECT_EQ(slotOf(&IMidiMapping::getMidiControllerAssignment), 3);
  EXPECT_EQ(slotOf(&IDataExchangeHandler::freeBlock), 6);
  EXPECT_EQ(slotOf(&IDataExchangeReceiver::onDataExchangeBlocksReceived), 5);
  EXPECT_EQ(slotOf(&IPlugView::checkSizeConstraint), 14);
  EXPECT_EQ(slotOf(&IPlugFrame::resizeView), 3);
  EXPECT_EQ(slotOf(&IRunLoop::unregisterTimer), 6);
  EXPECT_EQ(slotOf(&ITimerHandler::onTimer), 3);
}

}  // namespace
}  // namespace vessin::vst3::abi
