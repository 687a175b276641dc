// Processor and controller talking through the host: the 66 ms timer on the host's run loop and
// the take messages it sends, the controller's messages to the processor, the display data exchange
// end to end, its message path when the host has no data exchange, and the controller's polls that
// stand in for both timers when the host offers no run loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/TakeBlob.h"
#include "tests/vst3/FakeHost.h"
#include "tests/vst3/Inspect.h"

namespace vessin::vst3::test {
namespace {

// Queries the connection point from the component and calls it directly, so the message passes
// through neither connection proxy: no proxy logs its id, and no refuse_ switch can stop it. The
// result is the processor's own answer.
tresult notifyProcessor(Instance& plugin, IMessage* message) {
  return IPtr<IConnectionPoint>::query(plugin.component_.get())->notify(message);
}

// The take messages the processor sent to the controller, in order.
std::vector<std::string> takeMessages(const Instance& plugin) {
  // A message that the proxy refuses is in its log as well, so the length of this list counts the
  // attempts that got as far as the proxy, not the deliveries. The log belongs to one proxy and
  // starts empty again after a reconnect.
  std::vector<std::string> ids;
  for (const std::string& id : plugin.toController_->ids_)
    if (id == "VessinTake" || id == "VessinRecording") ids.push_back(id);
  return ids;
}

// Seq Mode Record, Seq Sync Free in one block; the first key (60) starts a recording in the next.
void startFreeRecording(Instance& plugin) {
  // Arming gets a block of its own, so the recorder is already waiting when the key arrives.
  // Callers must have activated the instance before this.
  Block arm(64);
  arm.in_->add(seqSync, 0, 0.0);
  arm.in_->add(seqMode, 0, 1.0);
  arm.run(plugin.processor_.get());
  Block first(64);
  first.events_->noteOn(0, 60, 0.8f);
  first.run(plugin.processor_.get());
}

TEST(Vst3Messages, TheTimerRunsOnTheHostsRunLoopWhileConnected) {
  // Passing false leaves connecting to the test. The count of 0 before connect and 1 after it
  // shows that the connection registers the timer, not the creation of the instance.
  Instance plugin(IPtr<FakeHostApp>::adopt(new FakeHostApp), false);
  FakeRunLoop& loop = *plugin.host_->runLoop_;
  EXPECT_EQ(loop.timerCount(66), 0u);
  plugin.connect();
  EXPECT_EQ(loop.timerCount(66), 1u);
  // The first tick sends the committed take even when it is empty.
  loop.fire(66);
  ASSERT_EQ(takeMessages(plugin), std::vector<std::string>{"VessinTake"});
  EXPECT_EQ(plugin.toController_->results_.back(), kResultOk);
  ControllerInspector controller(plugin.controller_.get());
  EXPECT_EQ(controller.take().valid_, 0);
  loop.fire(66);
  EXPECT_EQ(takeMessages(plugin).size(), 1u) << "nothing new to send";
  plugin.disconnect();
  EXPECT_EQ(loop.timerCount(66), 0u);
  // Connecting again (through new proxies) sends the committed take again.
  plugin.connect();
  loop.fire(66);
  // One id and not two: the new proxy's log does not hold the message from the first connection.
  EXPECT_EQ(takeMessages(plugin), std::vector<std::string>{"VessinTake"});
}

TEST(Vst3Messages, TheFactorysHostContextCanOfferTheRunLoop) {
  auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
  // Two hosts tell the sources apart: the instance's own context denies the run loop, so a timer
  // can only appear on the loop of the context given to the factory.
  host->offerRunLoop_ = false;
  auto factoryContext = IPtr<FakeHostApp>::adopt(new FakeHostApp);
  {
    auto factory = IPtr<IPluginFactory3>::query(IPtr<IPluginFactory>::adopt(GetPluginFactory()).get());
    ASSERT_TRUE(factory);
    // This must come before the instance is made, because Instance connects in its constructor and
    // the timer looks for its run loop then.
    EXPECT_EQ(factory->setHostContext(static_cast<IHostApplication*>(factoryContext.get())), kResultOk);
    Instance plugin(host);
    EXPECT_EQ(factoryContext->runLoop_->timerCount(66), 1u) << "the instance's own context has none";
    factoryContext->runLoop_->fire(66);
    EXPECT_EQ(takeMessages(plugin).size(), 1u);
    // The context is withdrawn while the plug-in still lives. The count of 0 after the scope shows
    // that the timer is removed from the loop it was registered on, even though the factory no
    // longer has that host.
    factory->setHostContext(nullptr);
  }
  EXPECT_EQ(factoryContext->runLoop_->timerCount(), 0u);
}

TEST(Vst3Messages, ATakeMessageThatFailsIsSentAgainOnTheNextTick) {
  Instance plugin;
  FakeRunLoop& loop = *plugin.host_->runLoop_;
  // First kind of failure: the host creates no message, so nothing reaches the proxy and its log
  // stays empty.
  plugin.host_->refuseMessages_ = true;
  loop.fire(66);
  EXPECT_TRUE(takeMessages(plugin).empty());
  plugin.host_->refuseMessages_ = false;
  // Second kind of failure: the message exists and is logged, but notify answers false. The take
  // must still count as unsent, so the next tick makes the log grow from 1 to 2, and only after
  // that success does it stay at 2.
  plugin.toController_->refuse_ = true;
  loop.fire(66);
  EXPECT_EQ(takeMessages(plugin).size(), 1u);
  plugin.toController_->refuse_ = false;
  loop.fire(66);
  EXPECT_EQ(takeMessages(plugin).size(), 2u);
  loop.fire(66);
  EXPECT_EQ(takeMessages(plugin).size(), 2u);
}

TEST(Vst3Messages, TerminateWithoutDisconnectStopsTimerAndClosesTheExchange) {
  // The host is held outside the inner scope so that its timers and counters can still be read
  // once the plug-in is gone.
  auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
  {
    Instance plugin(host);
    plugin.activate();
    plugin.deactivate();
    // The second activation leaves the processor active when terminate comes. Equal totals of
    // opens_ and closes_ then show that neither activation left a queue open.
    plugin.activate();
    plugin.processor_->setProcessing(0);
    // The host skips setActive(false) and disconnect.
    plugin.component_->terminate();
    EXPECT_EQ(host->runLoop_->timerCount(66), 0u);
    EXPECT_FALSE(host->dataExchange_->open_);
    EXPECT_EQ(host->dataExchange_->opens_, host->dataExchange_->closes_);
    // terminate was called behind the Instance's back, so its flags still say active and
    // connected. They are cleared by hand to match the real state before the destructor runs.
    plugin.active_ = false;
    plugin.connected_ = false;
  }
  EXPECT_EQ(host->runLoop_->timerCount(), 0u);
}

TEST(Vst3Messages, RecordingAndCommittedTakesReachTheController) {
  Instance plugin;
  plugin.activate(48000.0);
  FakeRunLoop& loop = *plugin.host_->runLoop_;
  ControllerInspector controller(plugin.controller_.get());
  loop.fire(66);  // the empty committed take
  startFreeRecording(plugin);
  loop.fire(66);
  ASSERT_EQ(takeMessages(plugin).back(), "VessinRecording");
  EXPECT_EQ(controller.recording().count_, 1u);
  // The size is kept because an unchanged last id would not reveal a second, identical recording
  // message.
  const size_t sent = takeMessages(plugin).size();
  loop.fire(66);
  EXPECT_EQ(takeMessages(plugin).size(), sent) << "the count did not change";
  Block second(64);
  // Key 60 is still held, so this note joins the running recording instead of starting another.
  second.events_->noteOn(10, 64, 0.8f);
  second.run(plugin.processor_.get());
  loop.fire(66);
  EXPECT_EQ(controller.recording().count_, 2u);
  // Releasing every key commits the take; the next tick sends it and forgets the recording count.
  Block release(64);
  // The take ends only with the second release, at offset 1; after the first one key 64 is still
  // down.
  release.events_->noteOff(0, 60);
  release.events_->noteOff(1, 64);
  release.run(plugin.processor_.get());
  loop.fire(66);
  EXPECT_EQ(takeMessages(plugin).back(), "VessinTake");
  EXPECT_EQ(controller.take().valid_, 1);
  // noteCount_ counts notes, while count_ above counts events: one held key gave a count_ of 1
  // before its release was recorded.
  EXPECT_EQ(controller.take().noteCount_, 2);
  EXPECT_NE(controller.take().generation_, 0u);
  ProcessorInspector processor(plugin.processor_.get());
  // No real event count equals -1, so the next recording is sent even if it holds as many events
  // as the last one sent.
  EXPECT_EQ(processor.sentRecordingCount(), -1);
}

TEST(Vst3Messages, ControllerMessagesToTheProcessor) {
  Instance plugin;
  ProcessorInspector in(plugin.processor_.get());
  EXPECT_EQ(notifyProcessor(plugin, nullptr), kInvalidArgument);
  EXPECT_EQ(notifyProcessor(plugin, HostMessage::make("VessinUndo").get()), kResultOk);
  // No block has run, so nothing has consumed the request and it can be read here.
  EXPECT_EQ(in.engine().recorder_.undoRequest_.load(), 1);
  // The command ring holds 32; the audio thread is not running.
  for (int i = 0; i < 32; ++i) {
    // The three commands share one ring: 32 messages are 11 rests, 11 ties and 10 backs. The next
    // tie is refused because the ring as a whole is full, not because of its own kind.
    const char* id = i % 3 == 0 ? "VessinStepRest" : i % 3 == 1 ? "VessinStepTie" : "VessinStepBack";
    ASSERT_EQ(notifyProcessor(plugin, HostMessage::make(id).get()), kResultOk) << i;
  }
  EXPECT_EQ(notifyProcessor(plugin, HostMessage::make("VessinStepTie").get()), kResultFalse);
  // Ids must match exactly, including case: the last one differs from the undo message only in its
  // capitals.
  for (const char* other : {"VessinOther", "", "vessinundo"})
    EXPECT_EQ(notifyProcessor(plugin, HostMessage::make(other).get()), kResultFalse) << other;
  EXPECT_EQ(notifyProcessor(plugin, HostMessage::make(nullptr).get()), kResultFalse);
}

TEST(Vst3Messages, EditedTakesArePostedOnlyWhenReadable) {
  Instance plugin;
  ProcessorInspector in(plugin.processor_.get());
  // A null pointer leaves the attribute out, while an empty vector sets it with 0 bytes. The two
  // must stay distinct, since the first is refused and the second posts an empty take.
  auto edit = [&](const std::vector<uint8_t>* bytes) {
    auto m = HostMessage::make("VessinEdit");
    if (bytes != nullptr) m->attributes().setBinary("take", bytes->data(), static_cast<uint32_t>(bytes->size()));
    return notifyProcessor(plugin, m.get());
  };
  Take take;
  // One note on key 60 that lasts one step, in a take four steps long.
  take.events_ = {{0, 0, TakeEvent::noteOn, 60, 100, 0}, {kTicksPerStep, 0, TakeEvent::noteOff, 60, 0, 0}};
  take.count_ = 2;
  take.endTick_ = kTicksPerStep * 4;
  take.valid_ = 1;
  const std::vector<uint8_t> good = writeTakeBlob(take);
  std::vector<uint8_t> broken = good;
  // Only the first byte changes, so the blob keeps its right length and is refused for its
  // content.
  broken[0] = 'Q';
  const std::vector<uint8_t> huge(131117, 0);
  const std::vector<uint8_t> empty;

  EXPECT_EQ(edit(nullptr), kResultFalse) << "no take attribute";
  EXPECT_EQ(edit(&broken), kResultFalse);
  EXPECT_EQ(edit(&huge), kResultFalse);
  EXPECT_EQ(in.takesPosted(), 0u) << "nothing posted";
  EXPECT_EQ(edit(&good), kResultOk);
  EXPECT_EQ(in.takesPosted(), 1u);
  const auto state = componentState(plugin.component_.get());
  // Everything from byte 660 on is the take, byte for byte as posted. No block has run, so the
  // saved state must already include a take that the audio thread has not picked up.
  EXPECT_EQ(std::vector<uint8_t>(state.begin() + 660, state.end()), good);
  EXPECT_EQ(edit(&empty), kResultOk) << "0 bytes post an empty take";
  EXPECT_EQ(in.takesPosted(), 2u);
  // An empty take adds no bytes, so the state ends where the take part would begin.
  EXPECT_EQ(componentState(plugin.component_.get()).size(), 660u);
}

TEST(Vst3Messages, DisplaySnapshotsReachTheControllerThroughTheHost) {
  Instance plugin;
  plugin.activate();
  Block arm(64);
  arm.in_->add(seqMode, 0, 1.0);
  arm.run(plugin.processor_.get());
  auto receiver = IPtr<IDataExchangeReceiver>::query(plugin.controller_.get());
  ASSERT_TRUE(receiver);
  // Sent blocks wait in the fake exchange until this call, which plays the host's part on the
  // test's own thread.
  plugin.host_->dataExchange_->deliver(receiver.get());
  ControllerInspector controller(plugin.controller_.get());
  EXPECT_EQ(controller.snapshot().status_.state_, 1) << "armed";
  EXPECT_EQ(controller.snapshot().status_.capacity_, 8192);
}

TEST(Vst3Messages, WithoutAHostDataExchangeSnapshotsTravelAsMessages) {
  auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
  host->offerDataExchange_ = false;
  Instance plugin(host);
  plugin.activate();
  // The log holds this single id because the 66 ms timer has not fired yet, so no take message
  // comes first.
  EXPECT_EQ(plugin.toController_->ids_, std::vector<std::string>{"DataExchangeQueueOpened"});
  EXPECT_EQ(plugin.toController_->results_.back(), kResultOk);
  EXPECT_EQ(host->runLoop_->timerCount(16), 1u);
  Block arm(64);
  arm.in_->add(seqMode, 0, 1.0);
  arm.run(plugin.processor_.get());
  ControllerInspector controller(plugin.controller_.get());
  EXPECT_EQ(controller.snapshot().status_.state_, 0) << "not delivered before the timer runs";
  // Only the 16 ms timer fires here. Firing every timer could also send a take message and change
  // which id is last.
  host->runLoop_->fire(16);
  ASSERT_EQ(plugin.toController_->ids_.back(), "DataExchange");
  EXPECT_EQ(plugin.toController_->results_.back(), kResultOk);
  EXPECT_EQ(controller.snapshot().status_.state_, 1);
  // More blocks than the path holds: those that find no free block are simply not sent.
  for (int i = 0; i < 20; ++i) {
    // No timer runs between these blocks, so nothing drains the queue while it fills; the calls
    // must cope with finding it full.
    Block b(2048);
    b.run(plugin.processor_.get());
  }
  host->runLoop_->fire(16);
  plugin.deactivate();
  EXPECT_EQ(plugin.toController_->ids_.back(), "DataExchangeQueueClosed");
  EXPECT_EQ(host->runLoop_->timerCount(16), 0u);
}

// Most Linux hosts offer the run loop only to the editor view: the processor has no timer, and each
// "VessinPoll" sends at once what the timers would have sent, over either snapshot path.
TEST(Vst3Messages, WithoutARunLoopEachPollSendsWhatTheTimersWould) {
  for (const bool hostExchange : {true, false}) {
    SCOPED_TRACE(hostExchange ? "the host's data exchange" : "the message path");
    auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
    host->offerRunLoop_ = false;
    host->offerDataExchange_ = hostExchange;
    Instance plugin(host);
    plugin.activate();
    EXPECT_FALSE(ProcessorInspector(plugin.processor_.get()).hasTimer());
    ControllerInspector controller(plugin.controller_.get());
    auto receiver = IPtr<IDataExchangeReceiver>::query(plugin.controller_.get());
    // The answer is taken before delivery, so it is the processor's alone. On the message path the
    // fake exchange was never offered and deliver has nothing to hand over.
    const auto poll = [&] {
      const tresult result = notifyProcessor(plugin, HostMessage::make("VessinPoll").get());
      host->dataExchange_->deliver(receiver.get());  // a host's own queue delivers by itself
      return result;
    };
    // The whole id is compared, so the messages that open and close the queue are not counted.
    const auto snapshotMessages = [&] {
      const auto& ids = plugin.toController_->ids_;
      return std::count(ids.begin(), ids.end(), std::string("DataExchange"));
    };

    startFreeRecording(plugin);
    EXPECT_TRUE(takeMessages(plugin).empty()) << "nothing flows unasked";
    EXPECT_EQ(snapshotMessages(), 0);

    ASSERT_EQ(poll(), kResultOk);
    // The first poll sends the empty committed take as well, and sends it before the recording.
    EXPECT_EQ(takeMessages(plugin), (std::vector<std::string>{"VessinTake", "VessinRecording"}));
    EXPECT_EQ(controller.recording().count_, 1u);
    EXPECT_EQ(controller.snapshot().status_.state_, 2) << "recording: the newest of the snapshots queued";
    // The host's exchange bypasses the proxy, so its log shows 0. On the message path one message
    // is enough although two blocks have run.
    EXPECT_EQ(snapshotMessages(), hostExchange ? 0 : 1);
    ASSERT_EQ(poll(), kResultOk);
    EXPECT_EQ(takeMessages(plugin).size(), 2u) << "nothing new";
    // No block ran since the last poll, so there is no new snapshot to send.
    EXPECT_EQ(snapshotMessages(), hostExchange ? 0 : 1);

    Block release(64);
    release.events_->noteOff(0, 60);
    release.run(plugin.processor_.get());
    ASSERT_EQ(poll(), kResultOk);
    EXPECT_EQ(takeMessages(plugin).back(), "VessinTake");
    EXPECT_EQ(controller.take().noteCount_, 1);
    EXPECT_NE(controller.snapshot().status_.state_, 2) << "the recording ended";
  }
}

}  // namespace
}  // namespace vessin::vst3::test
