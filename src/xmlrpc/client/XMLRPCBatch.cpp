// XMLRPCBatch: the entries grouped by client, each group a task of a
// FiberGroup that runs its calls in order through the client's own
// ExecuteRequest, so that a call in a batch goes the single call's way
// (its bounds, retries, observer and reading) and only its waits differ.
#include "xmlrpc/XMLRPCBatch.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "frame/MessageIds.h"
#include "frame/TextConversion.h"
#include "platform/CException.h"
#include "platform/Fibers.h"

namespace Orv_Net_XMLRPC {
namespace {

namespace msg = orvan::msg;
using Clock = std::chrono::steady_clock;

// The entries are read while Run runs; a callback that changes them or runs
// the batch again is refused.
void CheckNotRunning(const orvplatform::FiberGroup* running) {
  if (running != nullptr) {
    orvan::ThrowMessage(msg::kBatchRunning);
  }
}

void CheckDeadline(std::chrono::milliseconds deadline) {
  // Zero passes, since it stands for no deadline.
  if (deadline.count() < 0) {
    orvan::ThrowMessage(msg::kBatchDeadlineNegative, {std::to_string(deadline.count())});
  }
}

// The result of a call that was not sent, as a failed request of its own.
XMLRPCBatchResult NotSent(bool cancelled) {
  const unsigned int id =
      cancelled ? msg::kBatchCancelledBeforeSent : msg::kBatchDeadlineBeforeSent;
  XMLRPCBatchResult result;
  result.messageId = id;
  result.message = orvan::FormatMessageById(id, {});
  result.messageUTF8 = orvan::ToNarrow(result.message, orvplatform::CP_UTF8);
  result.cause = cancelled ? GenericException::Cause::Cancelled : GenericException::Cause::Deadline;
  return result;
}

// The exception being handled, as a result.
XMLRPCBatchResult CurrentError() {
  // Must be called from within a catch block, because it throws the current exception again to
  // sort it by type. The handlers are tried in the order written, so a wider type must not come
  // before one derived from it.
  XMLRPCBatchResult result;
  try {
    throw;
  } catch (GenericException* e) {
    // The fields are copied before Delete ends the exception. No exception pointer is kept, as it
    // would hold only the address of the deleted object; Rethrow builds a new exception from these
    // fields instead.
    result.messageId = e->GetMessageId();
    result.message = e->m_message;
    result.messageUTF8 = e->GetMessageUTF8();
    result.cause = e->GetCause();
    result.systemError = e->GetSystemError();
    e->Delete();
  } catch (const XMLRPCFault& e) {
    result.outcome = XMLRPCBatchResult::Outcome::Fault;
    result.faultCode = e.GetFaultCode();
    result.faultCodeValue = e.GetFaultCodeValue();
    result.faultStringUTF8 = e.GetMessageUTF8();
    result.message = e.GetMessage();
    result.error = std::current_exception();
  } catch (const XMLRPCStatusError& e) {
    result.messageId = e.GetMessageId();
    result.message = e.GetMessage();
    result.messageUTF8 = e.GetMessageUTF8();
    result.httpStatus = e.GetStatus();
    result.error = std::current_exception();
  } catch (const orvan::COrvException& e) {
    result.messageId = e.GetMessageId();
    result.message = e.GetMessage();
    result.messageUTF8 = e.GetMessageUTF8();
    result.error = std::current_exception();
  } catch (CException* e) {
    // Memory ran out (CMemoryException), the one other thing a call throws.
    e->Delete();
    result.messageUTF8 = "out of memory";
    result.message = L"out of memory";
    // A fresh bad_alloc takes the place of the exception just deleted, so that Rethrow has
    // something to throw.
    result.error = std::make_exception_ptr(std::bad_alloc());
  } catch (const std::bad_alloc&) {
    result.messageUTF8 = "out of memory";
    result.message = L"out of memory";
    result.error = std::current_exception();
  }
  return result;
}

}  // namespace

// A value throws nothing. A kept exception is thrown as it was; a result without one, from a
// GenericException or a call not sent, becomes a new GenericException thrown by pointer, which the
// catcher must Delete.
void XMLRPCBatchResult::Rethrow() const {
  if (outcome == Outcome::Value) {
    return;
  }
  if (error) {
    std::rethrow_exception(error);
  }
  throw new GenericException(message, messageId, systemError, cause);
}

// Holds what the batch keeps between runs, and the run itself. An entry's index is its place in
// entries, in the results and in the callback's first argument.
class XMLRPCBatchImpl {
 public:
  struct Entry {
    XMLRPCClient* client = nullptr;  // null: url
    std::string url;
    XMLRPCCall call;
    // Zero means no deadline of its own; the batch's still applies.
    std::chrono::milliseconds deadline{0};
  };

  std::vector<Entry> entries;
  // One client for each URL, kept from run to run, so that entries with the same URL share a
  // client and thereby a group.
  std::unordered_map<std::string, std::unique_ptr<XMLRPCClient>> clients;
  std::size_t concurrency = 16;
  std::chrono::milliseconds deadline{0};
  std::function<void(std::size_t, const XMLRPCBatchResult&)> callback;
  // Points at a local of Run and is null outside a run.
  orvplatform::FiberGroup* running = nullptr;

  std::vector<XMLRPCBatchResult> Run();

 private:
  // Runs one entry on the fiber of its client's group.
  void RunEntry(std::size_t index, XMLRPCClient& client, Clock::time_point batchDeadline,
                std::vector<XMLRPCBatchResult>& results, std::exception_ptr& thrown);
};

void XMLRPCBatchImpl::RunEntry(std::size_t index, XMLRPCClient& client,
                               Clock::time_point batchDeadline,
                               std::vector<XMLRPCBatchResult>& results,
                               std::exception_ptr& thrown) {
  const Entry& entry = entries[index];
  XMLRPCBatchResult& result = results[index];
  const auto now = Clock::now();
  // The entry's own time counts from its start, not the batch's. With a batch deadline at 10 s and
  // 3 s for the entry, a start at 2 s gives 5 s, and a start at 8 s gives 10 s.
  auto until = batchDeadline;
  if (entry.deadline.count() > 0) {
    until = std::min(until, now + entry.deadline);
  }
  // Cancellation is asked first, so an entry that is both cancelled and late is reported as
  // cancelled.
  if (running->Cancelled()) {
    result = NotSent(true);
  } else if (now >= until) {
    result = NotSent(false);
  } else {
    // The deadline belongs to the fiber, which goes on to the group's next entry, so it is lifted
    // again after the call, whether that succeeded or threw.
    orvplatform::SetFiberDeadline(until);
    try {
      if (!entry.call.methodNameUTF8.empty()) {
        client.ExecuteRequest(entry.call.methodNameUTF8, entry.call.params, result.value);
      } else {
        client.ExecuteRequest(entry.call.methodName.c_str(), entry.call.params, result.value);
      }
      result.outcome = XMLRPCBatchResult::Outcome::Value;
    } catch (...) {
      // Replaces the whole result, with anything the failed call had already put into its value.
      result = CurrentError();
    }
    orvplatform::SetFiberDeadline(Clock::time_point::max());
  }
  // Entries that were not sent are reported too.
  if (callback) {
    try {
      callback(index, result);
    } catch (...) {
      // Only the callback's first exception is kept, for Run to throw once the group is done.
      // Cancelling keeps entries not yet begun from being sent.
      if (!thrown) {
        thrown = std::current_exception();
      }
      running->Cancel();
    }
  }
}

std::vector<XMLRPCBatchResult> XMLRPCBatchImpl::Run() {
  CheckNotRunning(running);
  std::vector<XMLRPCBatchResult> results(entries.size());
  const auto start = Clock::now();
  const auto batchDeadline = deadline.count() > 0 ? start + deadline : Clock::time_point::max();
  // The groups in the order of their first entry, each a client's entries
  // in order.
  std::vector<XMLRPCClient*> groupClients;
  std::vector<std::vector<std::size_t>> groups;
  std::map<XMLRPCClient*, std::size_t> groupOf;
  std::vector<bool> unrunnable(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    XMLRPCClient* client = entries[i].client;
    if (client == nullptr) {
      try {
        auto& kept = clients[entries[i].url];
        // The lookup has already made an empty slot; if the constructor throws, the handler
        // removes it, records the error for this entry alone and leaves the entry out of every
        // group.
        if (!kept) {
          kept = std::make_unique<XMLRPCClient>(entries[i].url);
        }
        client = kept.get();
      } catch (...) {
        clients.erase(entries[i].url);
        results[i] = CurrentError();
        unrunnable[i] = true;
        continue;
      }
    }
    // The key is the client's address, so a client given by reference and the same one reached by
    // its URL fall into one group. Entries for clients A, B, A give the groups {0, 2} and {1};
    // emplace leaves an existing group's number alone.
    const auto [found, added] = groupOf.emplace(client, groups.size());
    if (added) {
      groupClients.push_back(client);
      groups.emplace_back();
    }
    groups[found->second].push_back(i);
  }

  orvplatform::FiberGroup group;
  running = &group;
  // Clears running on every way out, exceptions included. Being declared after group, it is
  // destroyed first, so running never points at a group that has ended.
  struct Leave {
    orvplatform::FiberGroup*& running;
    ~Leave() { running = nullptr; }
  } leave{running};
  std::exception_ptr thrown;
  // Entries whose client could not be made have no task to report them, so they are reported here,
  // before the others start. An exception from the callback at this point leaves Run directly.
  if (callback) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (unrunnable[i]) {
        callback(i, results[i]);
      }
    }
  }
  // One task per client, so a client never runs two of this batch's calls at once, whatever the
  // concurrency.
  group.Run(groups.size(), concurrency, [&](std::size_t g) {
    for (const std::size_t index : groups[g]) {
      RunEntry(index, *groupClients[g], batchDeadline, results, thrown);
    }
  });
  // The callback's exception takes the place of the results, which the caller then does not get.
  if (thrown) {
    std::rethrow_exception(thrown);
  }
  return results;
}

XMLRPCBatch::XMLRPCBatch() : m_impl(std::make_unique<XMLRPCBatchImpl>()) {
}
XMLRPCBatch::~XMLRPCBatch() = default;

std::size_t XMLRPCBatch::Add(XMLRPCClient& client, XMLRPCCall call, Milliseconds deadline) {
  CheckNotRunning(m_impl->running);
  CheckDeadline(deadline);
  // Only the address is stored, so the client must outlive every run of this entry.
  m_impl->entries.push_back({&client, std::string(), std::move(call), deadline});
  return m_impl->entries.size() - 1;
}

std::size_t XMLRPCBatch::Add(const std::string& url, XMLRPCCall call, Milliseconds deadline) {
  CheckNotRunning(m_impl->running);
  CheckDeadline(deadline);
  // No client is made yet, so a URL that the client's constructor refuses shows up in the entry's
  // result, not here.
  m_impl->entries.push_back({nullptr, url, std::move(call), deadline});
  return m_impl->entries.size() - 1;
}

std::size_t XMLRPCBatch::Size() const {
  return m_impl->entries.size();
}

void XMLRPCBatch::Clear() {
  // The clients made for URLs, the settings and the callback stay; indexes start at 0 again.
  m_impl->entries.clear();
}

void XMLRPCBatch::SetConcurrency(std::size_t concurrency) {
  if (concurrency == 0) {
    orvan::ThrowMessage(msg::kBatchConcurrencyZero);
  }
  m_impl->concurrency = concurrency;
}

void XMLRPCBatch::SetDeadline(Milliseconds deadline) {
  CheckDeadline(deadline);
  m_impl->deadline = deadline;
}

void XMLRPCBatch::SetResultCallback(
    std::function<void(std::size_t, const XMLRPCBatchResult&)> callback) {
  m_impl->callback = std::move(callback);
}

void XMLRPCBatch::Cancel() {
  // Outside a run this does nothing, and it is not remembered for the next one.
  if (m_impl->running != nullptr) {
    m_impl->running->Cancel();
  }
}

std::vector<XMLRPCBatchResult> XMLRPCBatch::Run() {
  return m_impl->Run();
}

// Gives the client that Run uses for entries with this exact URL, making it if need be, so it can
// be set up beforehand. The reference stays valid as more URLs are added, because the map holds
// pointers and the client itself does not move.
XMLRPCClient& XMLRPCBatch::ClientFor(const std::string& url) {
  auto& kept = m_impl->clients[url];
  if (!kept) {
    try {
      kept = std::make_unique<XMLRPCClient>(url);
    } catch (...) {
      m_impl->clients.erase(url);
      throw;
    }
  }
  return *kept;
}

}  // namespace Orv_Net_XMLRPC
