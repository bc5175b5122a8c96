#pragma once

// The server side of distributed garbage collection: the collectible true objects, the client
// address spaces registered for them, and the timeout after a reference last went out.

#include "tevkern_calls.h"
#include "tevkern_errors.h"
#include "tevkern_objects.h"

extern "C" {

// Enters and removes a true collectible object of this address space; tev_gcmu is held.
void _tev_AddCollectible(tev_Object object);
void _tev_RemoveCollectible(tev_Object object);

// Registers and withdraws this address space's interest in a collectible surrogate with its
// true server, naming the callback object set with tev_SetGcClient. GcRegFailed on any failure.
// No server is entered.
tev_Error _tev_RegisterGCInterest(tev_Object object);
tev_Error _tev_UnregisterGCInterest(tev_Object object);

// The stub procedures of the two root methods.
void _tev_RegisterGCInterestStub(tev_Call call);
void _tev_UnregisterGCInterestStub(tev_Call call);

}  // extern "C"

namespace tevk::gc {

// Registers the client's interest in the object: the client's callback surrogate is held while
// it is listed for any object. A second registration of one client changes nothing; a
// non-collectible object is left alone. Takes tev_gcmu, tev_cmu and the object's server mutex.
tev_Error add_interest(tev_Object object, tev_Object client);

// Withdraws the client's interest; the last client leaving restarts the object's timeout from
// now. Takes tev_gcmu, tev_cmu and the object's server mutex.
tev_Error drop_interest(tev_Object object, tev_Object client);

// Restarts or stops the object's timeout after ob_lastRemote changed, and updates its interest.
// tev_gcmu and the object's server are held.
tev_Error touched(tev_Object object);

// A reference to the object went out: a true collectible object is kept for its window from
// now; any other object is left alone. The object's server is entered, which for a collectible
// class holds tev_gcmu.
void reference_went_out(tev_Object object);

// Whether the collection keeps the true collectible object: it has GC clients, or a reference to
// it went out within its window. The object's server mutex is held.
bool kept_by_collection(tev_Object object);

// Whether the object's timeout is set on the multiplexer. tev_gcmu is held.
bool timeout_pending(tev_Object object);

// The number of objects the client is registered for (0 when it is unknown here).
tev_cardinal client_count(tev_Object client);

}  // namespace tevk::gc
