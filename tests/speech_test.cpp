// Spoken words: language tags, the voice chosen for one, each topic's language and the
// commands that speak, against a desktop whose voices the test gives.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "speech/speech_queue.hpp"
#include "speech/voices.hpp"
#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

// Checks speech at three levels: the functions that tidy a tag and pick a voice, the commands as
// pages call them, and the queue that hands words to an engine on another thread. The command
// tests run against a recording desktop, so what was spoken can be read back. The queue tests
// share a fixture whose options lead every callback back into it: a real thread runs the jobs, a
// fake engine writes down what it is told, and the clock moves only when a test moves it. A test
// that closes the gate must open it before reading results, because reading first waits for the
// posted jobs.
TEST(LanguageTags, WellFormedTagsAreTakenInTheirUsualCaseAndOthersRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"fr", "fr"},
        {"FR-fr", "fr-FR"},
        {"zh-hant-tw", "zh-Hant-TW"},
        {"es-419", "es-419"},
        {"sr-Latn", "sr-Latn"},
        {"de-CH-1996", "de-CH-1996"},
        {"ast", "ast"},
        {"", nullptr},
        {"f", nullptr},
        {"french", "french"},  // five to eight letters are a registered language's room
        {"fr_FR", nullptr},
        {"fr-", nullptr},
        {"-fr", nullptr},
        {"fr--FR", nullptr},
        {"fr-FR-x", nullptr},
        {"x-klingon", nullptr},
        {"en-US; DROP TABLE", nullptr},
        {"fré", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto tag = speech::language_tag(text);
        if (expected == nullptr) {
            // The streamed value is evaluated only when the check fails, which is when the tag is
            // there to dereference.
            EXPECT_FALSE(tag) << *tag;
        } else {
            ASSERT_TRUE(tag);
            EXPECT_EQ(*tag, expected);
        }
    }
}

TEST(VoiceMatch, TheTagItselfElseTheSameLanguageFirstByNameElseNone) {
    // The order sets traps for a simpler rule. Anja stands before Sara both in the list and by
    // name, yet "sv" must give Sara, so the likely region outranks both. Zamenhof is listed before
    // Esper, yet "eo-YY" gives Esper, so the last resort is the name and not the list's order.
    const std::vector<Voice> voices{{"fr-FR", "Marie"}, {"fr-CA", "Zoé"}, {"fr-BE", "Amélie"}, {"en-GB", "Alan"},
                                    {"en-US", "Ava"},   {"pt-BR", "Bia"}, {"sv-FI", "Anja"},   {"sv-SE", "Sara"},
                                    {"zh-TW", "Mei"},   {"zh-CN", "Xiao"}, {"eo", "Zamenhof"}, {"eo-XX", "Esper"}};
    const std::pair<const char*, const char*> cases[] = {
        {"fr-CA", "Zoé"},      // exact
        {"fr-ca", "Zoé"},      // case does not matter
        {"fr", "Marie"},       // French of France before the others
        {"fr-CH", "Marie"},    // same primary language
        {"en", "Ava"},         // where each language is most likely spoken, not "en-EN"
        {"en-AU", "Ava"},
        {"sv", "Sara"},
        {"zh", "Xiao"},
        {"zh-Hant", "Mei"},    // the script says where
        {"pt", "Bia"},
        {"eo-YY", "Esper"},    // a language with no likely region: the first by name
        {"de", nullptr},       // none
        {"frr", nullptr},      // North Frisian is not French
    };
    for (const auto& [tag, name] : cases) {
        SCOPED_TRACE(tag);
        const Voice* voice = speech::match_voice(voices, tag);
        if (name == nullptr) {
            EXPECT_EQ(voice, nullptr) << voice->name;
        } else {
            ASSERT_NE(voice, nullptr);
            EXPECT_EQ(voice->name, name);
        }
    }
    // With no voices at all the answer is null, the same as for a language nobody speaks.
    EXPECT_EQ(speech::match_voice({}, "fr"), nullptr);
}

TEST(TopicLanguages, AreKeptThroughARenameForgottenWithTheTopicAndRefusedWhenNotTags) {
    CommandHarness h;
    ASSERT_EQ(h.call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})"), "ok null");
    ASSERT_EQ(h.call("add_word", R"({"word":"Hund","meaning":"dog","topic":"German"})"), "ok null");
    const std::string french = h.scalar("SELECT id FROM topics WHERE topic = 'French'");
    const std::string german = h.scalar("SELECT id FROM topics WHERE topic = 'German'");
    EXPECT_EQ(h.call("get_topic_languages"), "ok []");

    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + german + R"(,"language":"de-de"})"), "ok null");
    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + french + R"(,"language":"fr"})"), "ok null");
    // German was set first but is listed second, so the answer does not follow the order of
    // setting. It also shows the stored form: "de-de" went in and "de-DE" comes out.
    EXPECT_EQ(h.call("get_topic_languages"), "ok [{\"topicId\":" + french + ",\"language\":\"fr\"},{\"topicId\":" +
                                                 german + ",\"language\":\"de-DE\"}]");

    // Refusals change nothing.
    EXPECT_EQ(h.call("set_topic_language", R"({"id":999,"language":"fr"})"), "error \"There is no topic with id 999\"");
    // The message quotes the refused text, and the answer is itself a JSON string, so the inner
    // quotes arrive escaped.
    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + french + R"(,"language":"fr_FR"})"),
              "error \"\\\"fr_FR\\\" is not a language tag\"");
    // Leaving the key out is an error, while an explicit null, further down, clears the language.
    // The two must not be treated alike.
    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + french + R"(})"),
              "error \"command set_topic_language missing required key language\"");

    ASSERT_EQ(h.call("rename_topic", R"({"id":)" + french + R"(,"name":"Français"})"), "ok null");
    // Read from the table by topic id, which the new name leaves as it was.
    EXPECT_EQ(h.scalar("SELECT language FROM topic_languages WHERE topic_id = " + french), "fr");
    ASSERT_EQ(h.call("delete_topic", R"({"id":)" + german + "}"), "ok 1");
    EXPECT_EQ(h.call("get_topic_languages"), "ok [{\"topicId\":" + french + ",\"language\":\"fr\"}]");
    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + french + R"(,"language":null,"relearningSteps":[10]})"), "ok null");
    EXPECT_EQ(h.call("get_topic_languages"), "ok []");
}

TEST(SpeakCommands, SpeakInTheMatchingVoiceAndSayWhyWhenTheyCannot) {
    CommandHarness h;
    // No speech service; the voices are unknown until first asked for.
    EXPECT_EQ(h.call("get_known_voices"), "ok null");
    EXPECT_EQ(h.call("get_voices"), "ok []");
    // An empty list means the voices were asked for and there were none; the null above means
    // nobody had asked yet.
    EXPECT_EQ(h.call("get_known_voices"), "ok []");
    EXPECT_EQ(h.call("speak", R"({"text":"chat","language":"fr"})"), "error \"Speech is not available on this system\"");
    EXPECT_EQ(h.call("speak", R"({"text":"chat","language":null,"relearningSteps":[10]})"), "error \"Speech is not available on this system\"");

    // Two voices share the name Anna, so a name alone does not identify a voice, and the sorted
    // answer has to order them by language: de-AT before de-DE.
    h.desktop().give_voices({{"fr-FR", "Marie"}, {"en-GB", "Alan"}, {"de-DE", "Anna"}, {"de-AT", "Anna"}});
    EXPECT_EQ(h.call("get_voices"),
              R"(ok [{"language":"de-AT","name":"Anna"},{"language":"de-DE","name":"Anna"},)"
              R"({"language":"en-GB","name":"Alan"},{"language":"fr-FR","name":"Marie"}])");
    // Same voices in the order the desktop gave them: here the known list is passed on unsorted,
    // unlike the answer of get_voices.
    EXPECT_EQ(h.call("get_known_voices"), R"(ok [{"language":"fr-FR","name":"Marie"},{"language":"en-GB","name":"Alan"},)"
                                          R"({"language":"de-DE","name":"Anna"},{"language":"de-AT","name":"Anna"}])");
    EXPECT_EQ(h.call("speak", R"({"text":"chat","language":"fr-CA"})"), "ok null");
    EXPECT_EQ(h.call("speak", R"({"text":"hello","language":null,"relearningSteps":[10]})"), "ok null");
    EXPECT_EQ(h.call("speak", R"({"text":"hola","language":"es"})"), "error \"No voice speaks es\"");
    EXPECT_EQ(h.call("speak", R"({"text":"hola","language":"español"})"), "error \"\\\"español\\\" is not a language tag\"");
    EXPECT_EQ(h.call("stop_speaking"), "ok null");
    // Only the two accepted texts reached the desktop; both refusals of "hola" left nothing.
    // "fr-CA" fell back to Marie, and a null language was passed on with no voice name.
    EXPECT_EQ(h.desktop().spoken(), (std::vector<RecordingDesktop::Spoken>{{"chat", "Marie"}, {"hello", ""}}));
}

TEST(SpeakCommands, ReadingRemindersAloudIsAPreferenceOffByDefaultKeptWhenOmitted) {
    CommandHarness h;
    EXPECT_EQ(h.call("get_preferences"),
              R"(ok {"theme":"system","quietStart":null,"quietEnd":null,"spaced":false,"retention":0.9,"quiz":false,)"
              R"("speakReminders":false,"language":null,"relearningSteps":[10]})");
    ASSERT_EQ(h.call("update_preferences", R"({"speakReminders":true})"), "ok null");
    // Names only the theme, so the true set just before has to survive this update.
    ASSERT_EQ(h.call("update_preferences", R"({"theme":"dark"})"), "ok null");
    EXPECT_EQ(h.call("get_preferences"),
              R"(ok {"theme":"dark","quietStart":null,"quietEnd":null,"spaced":false,"retention":0.9,"quiz":false,)"
              R"("speakReminders":true,"language":null,"relearningSteps":[10]})");
    EXPECT_TRUE(h.call("update_preferences", R"({"speakReminders":"yes"})").starts_with("error \"invalid args `speakReminders`"));
}

// The speech thread as the shell gives it: one thread running posted jobs in order. A gate
// closed by the test holds the thread inside a job, as a speech service that never answers.
class SpeechThread {
public:
    SpeechThread() : thread_([this] { run(); }) {}
    SpeechThread(const SpeechThread&) = delete;
    SpeechThread& operator=(const SpeechThread&) = delete;
    // The gate opens first, since a job held there would keep the loop from reaching the end mark.
    // The empty function is that mark: jobs queued ahead of it still run, then the thread returns
    // and can be joined.
    ~SpeechThread() {
        open_gate();
        post({});
        thread_.join();
    }

    // Wakes all waiters because the loop, the gate and drain() wait on the same condition variable
    // for different things; waking just one could pick a waiter whose condition is still false.
    void post(std::function<void()> job) {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }
    // Nobody waits for the gate to close, so no wake-up is needed. A job already past the gate is
    // not held back.
    void close_gate() {
        const std::lock_guard lock(mutex_);
        gate_open_ = false;
    }
    void open_gate() {
        const std::lock_guard lock(mutex_);
        gate_open_ = true;
        changed_.notify_all();
    }
    // Inside a job: waits while the gate is closed.
    void pass_gate() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return gate_open_; });
    }
    // Waits until every job posted so far has run.
    void drain() {
        // Jobs run in order, so once this last one has run, so have those posted before it. Its
        // flag lives on this stack frame, which is sound because the wait below does not end until
        // the flag is set. Called with a job held at the gate, or from a job itself, this would
        // wait forever.
        std::atomic<bool> done = false;
        post([&done] { done = true; });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&done] { return done.load(); });
    }
    [[nodiscard]] std::thread::id id() const { return thread_.get_id(); }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                // The lock covers only taking the job out. A job may call post() or pass_gate(),
                // which lock the same mutex and would deadlock if it were still held here.
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The empty function posted by the destructor ends the loop.
            if (!job) return;
            job();
            // Taking the lock before notifying closes a gap in drain(): its flag is set without
            // the lock, so a bare wake-up could fall between its check and its sleep and be lost.
            const std::lock_guard lock(mutex_);
            changed_.notify_all();
        }
    }

    // Guards jobs_ and gate_open_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool gate_open_ = true;
    // Declared last so that the mutex, the queue and the gate are constructed before the new
    // thread starts using them.
    std::thread thread_;
};

// A speech service of the test's making: whether it runs, what it was told, on which thread.
struct FakeService {
    explicit FakeService(SpeechThread& on) : thread(on) {}
    SpeechThread& thread;
    std::atomic<bool> running = false;
    // Counts attempts, including those that find no service.
    std::atomic<int> connections = 0;
    // Guards said, and also the fixture's list of voice counts.
    std::mutex mutex;
    std::vector<std::string> said;  // "<text> in <voice>", "stop"
    std::atomic<bool> ended_on_speech_thread = false;
};

class FakeEngine final : public speech::Engine {
public:
    explicit FakeEngine(FakeService& service) : service_(service) {}
    ~FakeEngine() override { service_.ended_on_speech_thread = std::this_thread::get_id() == service_.thread.id(); }
    // Deliberately not in language order, so a sorted answer from the queue shows that the queue
    // did the sorting.
    [[nodiscard]] std::vector<Voice> voices() const override { return {{"fr-FR", "Marie"}, {"de-DE", "Anna"}}; }
    Result<void> say(const std::string& text, const Voice* voice) override {
        // Passes the gate before locking, so a held job does not also keep the service's mutex
        // from the test.
        service_.thread.pass_gate();
        const std::lock_guard lock(service_.mutex);
        service_.said.push_back(text + " in " + (voice != nullptr ? voice->name : "default"));
        return {};
    }
    void stop() override {
        const std::lock_guard lock(service_.mutex);
        service_.said.emplace_back("stop");
    }

private:
    FakeService& service_;
};

class SpeechQueueTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so a queue built from these options must not outlive it;
    // the tests keep theirs as locals.
    speech::SpeechQueueOptions options() {
        return {
            .make_engine = [this]() -> std::unique_ptr<speech::Engine> {
                // Counted before the gate, so an attempt that is still held, or that then finds
                // nothing running, is included.
                ++service.connections;
                thread.pass_gate();
                // A null engine is how the queue learns that there is no service.
                if (!service.running) return nullptr;
                return std::make_unique<FakeEngine>(service);
            },
            .post = [this](std::function<void()> job) { thread.post(std::move(job)); },
            .on_known = [this](const std::vector<Voice>& voices) {
                const std::lock_guard lock(service.mutex);
                told.push_back(voices.size());
            },
            .answer_within = std::chrono::seconds(5),
            .retry_after = std::chrono::minutes(1),
            .now = [this] { return std::chrono::steady_clock::time_point(std::chrono::minutes(clock_minutes.load())); },
        };
    }
    // Drains first so that words already handed over are in the list, then copies it under the
    // lock.
    std::vector<std::string> said() {
        thread.drain();
        const std::lock_guard lock(service.mutex);
        return service.said;
    }
    std::vector<std::size_t> told_so_far() {
        thread.drain();
        const std::lock_guard lock(service.mutex);
        return told;
    }

    SpeechThread thread;
    FakeService service{thread};
    std::vector<std::size_t> told;  // the count of voices each time they became known
    std::atomic<int> clock_minutes = 100;
};

TEST_F(SpeechQueueTest, TheEngineStartsAtTheFirstUseAndWordsAreHandedOverWithoutWaiting) {
    service.running = true;
    speech::SpeechQueue queue(options());
    EXPECT_FALSE(queue.known());
    queue.stop();  // starts nothing
    thread.drain();
    EXPECT_EQ(service.connections, 0);

    const auto voices = queue.voices();
    ASSERT_TRUE(voices);
    EXPECT_EQ(*voices, (std::vector<Voice>{{"de-DE", "Anna"}, {"fr-FR", "Marie"}})) << "by language";
    EXPECT_EQ(queue.known(), voices.value());
    // One entry of 2: the callback came once, with both voices.
    EXPECT_EQ(told_so_far(), std::vector<std::size_t>{2});

    // A service that does not answer holds the speech thread only.
    thread.close_gate();
    const Voice marie{"fr-FR", "Marie"};
    // Success here means the words were accepted, not spoken: the gate is closed, and say() cannot
    // get past it yet.
    EXPECT_TRUE(queue.speak("bonjour", marie));
    EXPECT_TRUE(queue.speak("salut", std::nullopt));
    queue.stop();
    EXPECT_TRUE(queue.voices()) << "known voices are answered at once";
    // Must come before said(), whose drain would otherwise wait on the held job without end.
    thread.open_gate();
    EXPECT_EQ(said(), (std::vector<std::string>{"bonjour in Marie", "salut in default", "stop"}));
    EXPECT_EQ(service.connections, 1);
}

TEST_F(SpeechQueueTest, AMissingServiceIsLookedForAgainAfterTheBackOffAndFoundWhenStartedLater) {
    speech::SpeechQueue queue(options());
    EXPECT_EQ(queue.voices().error(), speech_unavailable);
    // An empty list, not an absent one: the service was looked for and found missing.
    EXPECT_EQ(queue.known(), std::vector<Voice>{});
    EXPECT_EQ(queue.speak("hej", std::nullopt).error(), speech_unavailable);

    service.running = true;  // within the back-off: not looked for again
    EXPECT_EQ(queue.voices().error(), speech_unavailable);
    EXPECT_EQ(service.connections, 1);

    // Moves the clock from 100 to 101 minutes, exactly the back-off of one minute, so reaching the
    // limit is enough to look again.
    clock_minutes += 1;
    EXPECT_FALSE(queue.known()) << "unknown again until looked for";
    const auto voices = queue.voices();
    ASSERT_TRUE(voices);
    EXPECT_EQ(voices->size(), 2U);
    EXPECT_EQ(service.connections, 2);
    EXPECT_TRUE(queue.speak("hej", std::nullopt));
    EXPECT_EQ(said(), std::vector<std::string>{"hej in default"});
    // The failed look is reported as well, as 0 voices, but the calls refused during the back-off
    // add no entries.
    EXPECT_EQ(told_so_far(), (std::vector<std::size_t>{0, 2}));
}

TEST_F(SpeechQueueTest, TheVoicesAreAwaitedForABoundedTimeWhileTheServiceStarts) {
    service.running = true;
    auto given = options();
    // Replaces the fixture's five seconds, since this test really waits the time out.
    given.answer_within = std::chrono::milliseconds(50);
    speech::SpeechQueue queue(std::move(given));
    thread.close_gate();  // the service accepts and never answers
    EXPECT_EQ(queue.voices().error(), speech_unavailable);
    // Unlike a missing service, one that is merely late leaves the voices unknown, so the back-off
    // does not apply and speak() below is still accepted.
    EXPECT_FALSE(queue.known());
    EXPECT_TRUE(queue.speak("bonjour", std::nullopt)) << "said once the service answers";
    thread.open_gate();
    EXPECT_EQ(said(), std::vector<std::string>{"bonjour in default"});
    EXPECT_TRUE(queue.voices());
    // The attempt that outlasted the wait was the one that finished; giving up on the answer did
    // not start another.
    EXPECT_EQ(service.connections, 1);
}

TEST_F(SpeechQueueTest, ClosingEndsTheEngineOnTheSpeechThreadAndRefusesWhatFollows) {
    service.running = true;
    speech::SpeechQueue queue(options());
    // Makes the engine exist first; otherwise closing would have none to end.
    ASSERT_TRUE(queue.voices());
    queue.close();
    // The engine ends in a job on the speech thread, so the flag is read only after that job has
    // run.
    thread.drain();
    EXPECT_TRUE(service.ended_on_speech_thread);
    EXPECT_EQ(queue.speak("bonjour", std::nullopt).error(), speech_unavailable);
    queue.stop();
    // Neither the refused words nor the stop after closing reached the engine.
    EXPECT_EQ(said(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillory::test
