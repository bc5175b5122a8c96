// The in-memory transport: calls between a client and a true server of one address space,
// handed over as whole buffers through a block that the two ends share. Also the buffer
// transport that reads or writes an encapsulated value in a byte array.

#include "inmem.hh"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "owned.hh"
#include "platform_process.h"
#include "raise.hh"
#include "tevkern_locks.h"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

constexpr tev_cardinal default_node_size = 4096;
// A write of no bytes leaves at least this much room, which _tev_transportGetOutputBuffer counts
// on; it must not fall below the small_io_limit there.
constexpr tev_cardinal min_room = 16;

// The bytes of one message: length is what a finished message holds, size what was allocated. A
// node passes from the writing end to the shared block, on to the reading end and then to the free
// list, without its bytes being copied.
struct Node {
  tev_byte* bytes = nullptr;
  tev_cardinal length = 0;
  tev_cardinal size = 0;
  bool borrowed = false;  // a buffer transport's input belongs to its caller

  ~Node() {
    if (!borrowed) tev_free(bytes);
  }
};

struct HandlerRecord {
  tev_InputHandler handler = nullptr;
  void* rock = nullptr;
};

// Joins the two ends of a connection. At most one request waits for the server end, while replies
// to the client end queue up in order.
struct SharedBlock {
  // Guards request, replies and free_nodes: with threads, a watcher looks for input while
  // another thread writes the message.
  mutable std::mutex lock;
  Node* request = nullptr;
  std::deque<Node*> replies;
  std::vector<Node*> free_nodes;
  HandlerRecord input_handler;
  bool handler_registered = false;
  tev_cardinal node_size = default_node_size;
  // Counts the ends that hold the block, and a mooring's hold on a pending one. With a mooring,
  // creating the client end gives 2, accepting passes through 3 back to 2, and closing both ends
  // reaches 0, which deletes the block.
  int open_ends = 0;
  std::atomic<bool> client_closed = false;
  std::atomic<bool> server_closed = false;

  ~SharedBlock() {
    delete request;
    for (Node* node : replies) delete node;
    for (Node* node : free_nodes) delete node;
  }
};

// One end's own state. current is set while a message is in progress and belongs to this end until
// it is handed over or recycled; input then tells the direction.
struct EndState {
  std::atomic<bool> shut = false;  // no wait for input waits any longer
  bool in_progress = false;
  bool input = false;
  bool client = false;
  SharedBlock* block = nullptr;
  Node* current = nullptr;
};

// pending_block holds a share of the block's count from create_transport until the client is
// accepted, displaced by a newer one, or the mooring closes.
struct MooringState {
  HandlerRecord* request_handler = nullptr;
  SharedBlock* pending_block = nullptr;
  bool pending = false;
};

// The mooring is only referred to, not owned: close_mooring clears the pointer when the mooring
// goes first.
struct CreatorData {
  MooringState* mooring = nullptr;
  tev_TransportInfo tinfo = nullptr;
};

EndState* state_of(tev_Transport t) {
  return static_cast<EndState*>(t->tr_data);
}

const char* end_name(const EndState* state) {
  return state->client ? "outgoing" : "incoming";
}

// A node from the free list is taken whatever its size, so size matters only when a new one is
// allocated. The lock is given up before that, since allocating touches nothing in the block.
Node* new_node(SharedBlock* block, tev_cardinal size, tev_Error* err) {
  std::unique_lock held(block->lock);
  if (!block->free_nodes.empty()) {
    Node* node = block->free_nodes.back();
    block->free_nodes.pop_back();
    return node;
  }
  held.unlock();
  auto* bytes = static_cast<tev_byte*>(tev_MallocE(size, err));
  if (!bytes) return nullptr;
  Node* node = new (std::nothrow) Node;
  if (!node) {
    tev_free(bytes);
    return raise_no_memory(err, sizeof(Node));
  }
  node->bytes = bytes;
  node->size = size;
  return node;
}

void recycle(SharedBlock* block, Node* node) {
  // Borrowed bytes must not be written over by a later message, so such a node is deleted and its
  // bytes are left alone. Other nodes keep their buffer, grown or not, for reuse.
  if (node->borrowed) {
    delete node;
    return;
  }
  node->length = 0;
  const std::lock_guard held(block->lock);
  block->free_nodes.push_back(node);
}

tev_integer no_fd_cost(tev_Transport) {
  return 0;
}

tev_boolean set_input_handler(tev_Transport t, tev_InputHandler handler, void* rock,
                              tev_Error* err) {
  EndState* state = state_of(t);
  clear(err);
  // A client end accepts a handler but ignores it: end_message calls only the one that the server
  // end set.
  if (state->client) return true;
  // Clearing the flag first makes a null handler mean unregistering; the old record stays in the
  // block but is no longer called.
  state->block->handler_registered = false;
  if (handler) {
    state->block->input_handler = {handler, rock};
    state->block->handler_registered = true;
  }
  return true;
}

bool input_queued(const EndState* state) {
  const SharedBlock* block = state->block;
  const std::lock_guard held(block->lock);
  return state->client ? !block->replies.empty() : block->request != nullptr;
}

bool peer_closed(const EndState* state) {
  return state->client ? state->block->server_closed : state->block->client_closed;
}

// Input is there, or its end is. Without threads nothing else can bring it, so a wait for
// input that is not there fails instead of spinning; with threads the other end may still
// answer, and the wait looks again until the limit.
tev_boolean wait_for_input(tev_Transport t, tev_FineTime* limit, tev_Error* err) {
  const EndState* state = state_of(t);
  clear(err);
  while (!input_queued(state) && !peer_closed(state) && !state->shut) {
    if (!tev_CanCondition()) return raise(err, comm_failure::no_answer_coming);
    // A passed limit is answered with true as well; the caller finds out from begin_message, which
    // then has no data to give.
    if (limit && tev_FineTime_Cmp(tev_FineTime_Now(), *limit) >= 0) return true;
    // Nothing signals the arrival of a node, so the wait looks again every 2 milliseconds or so.
    plat::sleep_milliseconds(2);
  }
  return true;
}

// Does not end a running wait; shut_inmem_input does that.
tev_boolean interrupt(tev_Transport, tev_Error* err) {
  clear(err);
  return true;
}

// Takes a queued node for input or an empty one for output and aims the transport's cursors at its
// bytes, so that the message is then read or written in place. Only one message at a time can be
// in progress on an end.
tev_ReadHeaderResultCode begin_message(tev_Transport t, tev_boolean input, tev_Error* err) {
  EndState* state = state_of(t);
  TEV_TRACE(INMEM, "inmem(%p,%p): BeginMessage(%s).\n", static_cast<void*>(t),
            static_cast<void*>(state->block), input ? "input" : "output");
  if (state->in_progress) {
    raise(err, internal::message_in_progress);
    return tev_ReadHeaderResult_Error;
  }
  clear(err);
  SharedBlock* block = state->block;
  if (input) {
    Node* node = nullptr;
    {
      const std::lock_guard held(block->lock);
      if (state->client && !block->replies.empty()) {
        node = block->replies.front();
        block->replies.pop_front();
      } else if (!state->client && block->request) {
        node = std::exchange(block->request, nullptr);
      }
    }
    if (!node) {
      TEV_TRACE(INMEM, "inmem(%p,%p): BeginMessage(%s input) found nothing.\n",
                static_cast<void*>(t), static_cast<void*>(block), end_name(state));
      // The queue is looked at first, so a closed peer gives EOF only after no message was found.
      return peer_closed(state) ? tev_ReadHeaderResult_EOF : tev_ReadHeaderResult_NoData;
    }
    state->current = node;
    t->tr_inBuff = node->bytes;
    t->tr_inNext = 0;
    // Reading stops at the message's length, not at the node's size, since a reused node may be
    // far larger than its message.
    t->tr_inLimit = node->length;
  } else {
    Node* node = new_node(block, block->node_size, err);
    if (!node) return tev_ReadHeaderResult_Error;
    state->current = node;
    t->tr_outBuff = node->bytes;
    t->tr_outNext = 0;
    t->tr_outLimit = node->size;
  }
  state->in_progress = true;
  state->input = input;
  return tev_ReadHeaderResult_Success;
}

tev_boolean end_message(tev_Transport t, tev_boolean flush, tev_Message*, tev_Error* err) {
  EndState* state = state_of(t);
  if (!state->in_progress) return raise(err, internal::no_message);
  clear(err);
  SharedBlock* block = state->block;
  // This end leaves the message before the node goes on, because the handler called below can run
  // the server's work, reply included, inside this call.
  Node* node = std::exchange(state->current, nullptr);
  state->in_progress = false;
  if (state->input) {
    TEV_TRACE(INMEM, "inmem(%p,%p): EndMessage(input)\n", static_cast<void*>(t),
              static_cast<void*>(block));
    recycle(block, node);
    t->tr_inBuff = nullptr;
    t->tr_inNext = t->tr_inLimit = 0;
    return true;
  }
  // The write cursor is the only record of how much was written, so it is saved before the reset
  // below.
  node->length = t->tr_outNext;
  TEV_TRACE(INMEM, "inmem(%p,%p): EndMessage(%s, flush=%d, len=%lu)\n", static_cast<void*>(t),
            static_cast<void*>(block), "output", flush, static_cast<unsigned long>(node->length));
  t->tr_outBuff = nullptr;
  t->tr_outNext = t->tr_outLimit = 0;
  if (state->client) {
    {
      // The lock covers only the handover. The handler's own begin_message takes it again, and a
      // std::mutex cannot be locked twice by one thread.
      const std::lock_guard held(block->lock);
      _tev_Assert(block->request == nullptr, "_inmem_EndMessage: Outstanding request");
      block->request = node;
    }
    // Without threads the server end serves the request here, inside the client's send.
    if (block->handler_registered) block->input_handler.handler(block->input_handler.rock);
  } else {
    const std::lock_guard held(block->lock);
    block->replies.push_back(node);
  }
  return true;
}

tev_boolean send_whole_message(tev_Transport, tev_Message*, tev_Error* err) {
  // The node itself goes to the other end when the message ends, so this end has nothing left to
  // send again.
  return raise(err, internal::no_retransmission);
}

tev_boolean write_bytes(tev_Transport t, const tev_byte* bytes, tev_cardinal length, tev_boolean,
                        tev_Error* err) {
  EndState* state = state_of(t);
  if (!state->in_progress || state->input) return raise(err, internal::not_in_message);
  Node* node = state->current;
  // A call with length 0 is a request for room: it grows the node when fewer than 16 bytes are
  // free.
  const bool short_of_room = length == 0 && node->size - t->tr_outNext < min_room;
  // The sum is taken in 64 bits so that it cannot wrap. With >= a write that would fill the node
  // exactly grows it too.
  if (t->tr_outNext + uint64_t{length} >= node->size || short_of_room) {
    // At least doubles the node, and more for a long write: a size of 4096 becomes 8192 for 200
    // bytes that do not fit, and 14112 for 10000 bytes (4096 + 10016).
    const uint64_t grown =
        uint64_t{node->size} + std::max<uint64_t>(length + uint64_t{min_room}, node->size);
    if (grown > UINT32_MAX) return raise(err, imp_limit::message_too_long);
    auto* bytes_grown =
        static_cast<tev_byte*>(tev_full_ReallocE(node->bytes, grown, err, __FILE__, __LINE__));
    if (!bytes_grown) return false;
    // The bytes may have moved, so both the node and the transport need the new address.
    // tr_outNext is an offset and stays valid.
    node->bytes = bytes_grown;
    node->size = static_cast<tev_cardinal>(grown);
    t->tr_outBuff = node->bytes;
    t->tr_outLimit = node->size;
  }
  if (bytes && length) std::memcpy(t->tr_outBuff + t->tr_outNext, bytes, length);
  t->tr_outNext += length;
  clear(err);
  return true;
}

// begin_message puts the whole message in place, so this call has no bytes to give. It reports the
// end of the message once the cursor has reached it, and calling it earlier is an error.
tev_cardinal read_bytes(tev_Transport t, tev_byte*, tev_cardinal, tev_TransportReport* report,
                        tev_Error* err) {
  EndState* state = state_of(t);
  if (!state->in_progress || !state->input) {
    raise(err, internal::not_in_message);
    return 0;
  }
  if (t->tr_inNext >= t->tr_inLimit) {
    report->eom = true;
    clear(err);
    return 0;
  }
  raise(err, internal::bytes_left_in_place);
  return 0;
}

void release_end(EndState* state) {
  SharedBlock* block = state->block;
  // Marked before this end's share is given up, so that a peer waiting for input sees that no more
  // will come.
  if (block) (state->client ? block->client_closed : block->server_closed) = true;
  // An input node goes back to the shared free list, while an unfinished output message is
  // discarded and does not reach the other end.
  if (state->current) {
    if (state->input)
      recycle(block, state->current);
    else
      delete state->current;
  }
  // Comes after the recycling above, which still needs the block.
  if (block && --block->open_ends == 0) delete block;
  delete state;
}

tev_boolean close_transport(tev_Transport t, tev_integer* fds_freed, tev_Error* err) {
  EndState* state = state_of(t);
  TEV_TRACE(INMEM, "inmem(%p,%p): Close\n", static_cast<void*>(t),
            static_cast<void*>(state->block));
  if (fds_freed) *fds_freed = 0;
  // Deletes the state and perhaps the block, so neither may be used after it.
  release_end(state);
  tev_free(t);
  clear(err);
  return true;
}

// Its address is what is_inmem_transport compares, so the ends must all point at this one object.
tev_TransportClass_s inmem_class = {
    true,
    true,
    no_fd_cost,
    set_input_handler,
    wait_for_input,
    interrupt,
    begin_message,
    end_message,
    send_whole_message,
    write_bytes,
    read_bytes,
    close_transport,
};

// A transport for one end of block; the block counts it as open.
tev_Transport make_end(SharedBlock* block, bool client, tev_Error* err) {
  auto transport = allocate_zeroed<tev_Transport_s>(err);
  if (!transport) return nullptr;
  auto* state = new (std::nothrow) EndState;
  if (!state) return raise_no_memory(err, sizeof(EndState));
  state->client = client;
  state->block = block;
  // Raised only after both allocations have succeeded. After a null return the count is unchanged,
  // and a caller that has just made the block can simply delete it.
  ++block->open_ends;
  transport->tr_class = &inmem_class;
  transport->tr_data = state;
  return transport.release();
}

// ---- the mooring and the creator

tev_integer mooring_fd_cost(tev_Mooring, tev_boolean) {
  return 0;
}

tev_boolean set_req_handler(tev_Mooring m, tev_Server, tev_InputHandler handler, void* rock,
                            tev_Error* err) {
  auto* state = static_cast<MooringState*>(m->mo_data);
  // A mooring takes one request handler in its life; the record is freed by close_mooring.
  _tev_Assert(state->request_handler == nullptr, "_inmem_SetReqHandler");
  state->request_handler = new (std::nothrow) HandlerRecord{handler, rock};
  if (!state->request_handler) return raise_no_memory(err, sizeof(HandlerRecord));
  clear(err);
  return true;
}

tev_boolean wait_for_req(tev_Mooring, tev_Server, tev_Error*) {
  _tev_Assert(0, "_inmem_WaitForReq: requests are handed over at once");
  return false;
}

// Makes the server end for the block that create_transport left pending, so it must be called only
// while one is pending. Both failure returns leave the block pending, and a later call can still
// accept it.
tev_Transport accept_client(tev_Mooring m, char** peerinfo, tev_integer* fds_taken, tev_Passport,
                            tev_Error* err) {
  auto* state = static_cast<MooringState*>(m->mo_data);
  _tev_Assert(state->pending && state->pending_block, "_inmem_AcceptClient");
  if (fds_taken) *fds_taken = 0;
  if (peerinfo) {
    char text[64];
    std::snprintf(text, sizeof text, "inmem(sd=%p)", static_cast<void*>(state->pending_block));
    *peerinfo = dup_string(text, err).release();
    if (!*peerinfo) return nullptr;
  }
  // Adds the server end's share before the mooring's is dropped, so the count cannot touch 0 in
  // between.
  tev_Transport transport = make_end(state->pending_block, false, err);
  if (!transport) {
    if (peerinfo) tev_free(std::exchange(*peerinfo, nullptr));
    return nullptr;
  }
  --state->pending_block->open_ends;  // the server end now holds the mooring's share
  TEV_TRACE(INMEM, "inmem(%p): AcceptClient => transport %p shared data %p\n",
            static_cast<void*>(m), static_cast<void*>(transport),
            static_cast<void*>(state->pending_block));
  state->pending = false;
  state->pending_block = nullptr;
  clear(err);
  return transport;
}

tev_boolean close_mooring(tev_Mooring m, tev_integer* fds_freed, tev_Error* err);

// Copied into each new mooring; the null at the end is mo_data, which create_mooring then fills
// in.
tev_Mooring_s mooring_template = {mooring_fd_cost, set_req_handler, wait_for_req,
                                  accept_client,   close_mooring,   nullptr};

// The creator forgets its mooring when the mooring closes first. Ports of several servers, on
// threads of their own, come and go at once.
struct Moored {
  std::mutex lock;
  std::vector<CreatorData*> creators;
};
// The list is built on first use, and the language makes that initialization happen once even with
// several threads.
Moored& creators_with_moorings() {
  static Moored moored;
  return moored;
}

tev_boolean close_mooring(tev_Mooring m, tev_integer* fds_freed, tev_Error* err) {
  TEV_TRACE(INMEM, "inmem(%p): CloseMooring\n", static_cast<void*>(m));
  if (fds_freed) *fds_freed = 0;
  auto* state = static_cast<MooringState*>(m->mo_data);
  Moored& moored = creators_with_moorings();
  std::lock_guard held(moored.lock);
  auto& creators = moored.creators;
  // Each mooring is made for one creator, so the first match is the only one. Clearing its pointer
  // keeps create_transport from following it to freed state, and lets the creator make another
  // mooring.
  for (auto it = creators.begin(); it != creators.end(); ++it) {
    if ((*it)->mooring != state) continue;
    (*it)->mooring = nullptr;
    creators.erase(it);
    break;
  }
  // A client end that was never accepted still owns the block through its own count.
  if (state->pending_block && --state->pending_block->open_ends == 0) delete state->pending_block;
  delete state->request_handler;
  delete state;
  tev_free(m);
  clear(err);
  return true;
}

tev_integer creator_fd_cost(tev_TransportCreator, tev_boolean) {
  return 0;
}

tev_Transport create_transport(tev_TransportCreator c, tev_boolean, tev_integer* fds_taken,
                               tev_Passport, tev_Error* err) {
  if (fds_taken) *fds_taken = 0;
  auto* block = new (std::nothrow) SharedBlock;
  if (!block) return raise_no_memory(err, sizeof(SharedBlock));
  tev_Transport transport = make_end(block, true, err);
  if (!transport) {
    // make_end failed without taking a share, so no other holder exists yet.
    delete block;
    return nullptr;
  }
  TEV_TRACE(INMEM, "inmem: Create outgoing transport %p sharedData %p\n",
            static_cast<void*>(transport), static_cast<void*>(block));
  auto* data = static_cast<CreatorData*>(c->tcr_data);
  // The mooring has room for one pending block. A newer client displaces one that was not
  // accepted, whose block lives on through its client end's share.
  if (MooringState* mooring = data->mooring) {
    // The mooring holds the block until the server end accepts it.
    if (mooring->pending_block && --mooring->pending_block->open_ends == 0)
      delete mooring->pending_block;
    ++block->open_ends;
    mooring->pending = true;
    mooring->pending_block = block;
    // Called last, because the handler may go straight to accept_client, which asserts that a
    // block is pending.
    if (mooring->request_handler) mooring->request_handler->handler(mooring->request_handler->rock);
  }
  clear(err);
  return transport;
}

tev_Mooring create_mooring(tev_TransportCreator c, tev_TransportInfo* tinfo_out, tev_boolean,
                           tev_integer* fds_taken, tev_Passport, tev_Error* err) {
  auto* data = static_cast<CreatorData*>(c->tcr_data);
  // A creator has at most one mooring at a time; it can make the next one after close_mooring has
  // cleared the pointer.
  _tev_Assert(data->mooring == nullptr, "_inmem_CreateMooring");
  auto mooring = allocate_zeroed<tev_Mooring_s>(err);
  if (!mooring) return nullptr;
  auto* state = new (std::nothrow) MooringState;
  if (!state) return raise_no_memory(err, sizeof(MooringState));
  // Done before the creator learns of the mooring, so that a failed copy leaves the creator as it
  // was.
  if (tinfo_out) {
    char* local[] = {const_cast<char*>("inmem_"), nullptr};
    *tinfo_out = _tev_CopyTinfo(local, err);
    if (!*tinfo_out) {
      delete state;
      return nullptr;
    }
  }
  *mooring = mooring_template;
  mooring->mo_data = state;
  // The last return with null is behind, so the creator never points to a mooring that was given
  // up.
  data->mooring = state;
  {
    Moored& moored = creators_with_moorings();
    std::lock_guard held(moored.lock);
    moored.creators.push_back(data);
  }
  TEV_TRACE(INMEM, "inmem: CreateMooring %p\n", static_cast<void*>(mooring.get()));
  if (fds_taken) *fds_taken = 0;
  clear(err);
  return mooring.release();
}

void close_creator(tev_TransportCreator c) {
  auto* data = static_cast<CreatorData*>(c->tcr_data);
  {
    Moored& moored = creators_with_moorings();
    std::lock_guard held(moored.lock);
    auto& creators = moored.creators;
    // Without this a later close_mooring would write into the freed data. The mooring itself stays
    // open, and a creator that is not listed is simply not found.
    creators.erase(std::remove(creators.begin(), creators.end(), data), creators.end());
  }
  tev_free(data->tinfo);
  delete data;
  tev_free(c);
}

tev_TransportCreator_s creator_template = {
    true, true, creator_fd_cost, create_transport, create_mooring, close_creator, nullptr};

}  // namespace

tev_TransportCreator make_inmem_creator(tev_TransportInfo tinfo, tev_Error* err) {
  auto creator = allocate_zeroed<tev_TransportCreator_s>(err);
  if (!creator) return nullptr;
  auto* data = new (std::nothrow) CreatorData;
  if (!data) return raise_no_memory(err, sizeof(CreatorData));
  // The creator keeps a copy of its own, which close_creator frees.
  data->tinfo = _tev_CopyTinfo(tinfo, err);
  if (!data->tinfo) {
    delete data;
    return nullptr;
  }
  *creator = creator_template;
  creator->tcr_data = data;
  clear(err);
  return creator.release();
}

bool is_inmem_transport(tev_Transport t) {
  return t && t->tr_class == &inmem_class;
}

// Works only on an output message still in progress: its node has not been handed over, so the
// other end has seen nothing of it. False makes drop_output_message raise an error instead.
bool drop_inmem_output(tev_Transport t) {
  EndState* state = state_of(t);
  if (!state->in_progress || state->input) return false;
  recycle(state->block, std::exchange(state->current, nullptr));
  state->in_progress = false;
  t->tr_outBuff = nullptr;
  t->tr_outNext = t->tr_outLimit = 0;
  return true;
}

void shut_inmem_input(tev_Transport t) {
  // The flag is atomic, so another thread may set it while wait_for_input is polling. Nothing here
  // resets it, so later waits return at once too.
  state_of(t)->shut = true;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

// Makes a lone end with no peer and begins its message at once: reading when bytes is given,
// writing into a growing node when it is null. It is a server end, since that is the side whose
// input comes from block->request, where the caller's bytes are put.
tev_Transport _tev_BufferTransport(tev_cardinal size, tev_byte* bytes, tev_Error* err) {
  auto* block = new (std::nothrow) SharedBlock;
  if (!block) return raise_no_memory(err, sizeof(SharedBlock));
  // For writing, size is only the starting room; at least 1 avoids an allocation of no bytes.
  block->node_size = std::max<tev_cardinal>(size, 1);
  tev_Transport transport = make_end(block, false, err);
  if (!transport) {
    delete block;
    return nullptr;
  }
  TEV_TRACE(INMEM, "_tev_BufferTransport: Create outgoing inmem transport %p sharedData %p\n",
            static_cast<void*>(transport), static_cast<void*>(block));
  if (bytes) {
    Node* node = new (std::nothrow) Node;
    if (!node) {
      // Frees the block along with the end, which holds its only share. The error is raised
      // afterwards because close_transport clears err.
      close_transport(transport, nullptr, err);
      return raise_no_memory(err, sizeof(Node));
    }
    node->bytes = bytes;
    node->length = node->size = size;
    node->borrowed = true;
    block->request = node;
  }
  if (begin_message(transport, bytes != nullptr, err) != tev_ReadHeaderResult_Success) {
    // Closing clears the error it is given, so it gets a spare one and err keeps the failure of
    // begin_message.
    tev_Error ignored = TEV_INIT_NO_ERR;
    close_transport(transport, nullptr, &ignored);
    return nullptr;
  }
  return transport;
}

// After writing, the caller owns the bytes handed back and length says how many were written; with
// a null bytes they are freed here. After reading, length is 0 and the pointer is the caller's own
// buffer.
tev_boolean _tev_CloseBufferTransport(tev_Transport t, tev_cardinal* length, tev_byte** bytes,
                                      tev_Error* err) {
  EndState* state = state_of(t);
  Node* node = state->current;
  const bool input = state->input;
  // Both are read ahead because the steps below delete the node.
  tev_byte* handed = node ? node->bytes : nullptr;
  const tev_cardinal written = input ? 0 : t->tr_outNext;
  if (node) {
    // The caller takes the bytes; the node must not free them.
    node->borrowed = true;
    // An output node is deleted directly: end_message would queue it as a reply, and closing would
    // then destroy it with the block.
    if (!input) {
      state->current = nullptr;
      state->in_progress = false;
      delete node;
    } else if (!end_message(t, true, nullptr, err)) {
      return false;
    }
  }
  if (length) *length = written;
  if (bytes)
    *bytes = handed;
  else if (!input)
    tev_free(handed);
  return close_transport(t, nullptr, err);
}

}  // extern "C"
