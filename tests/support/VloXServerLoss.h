#pragma once

// The X server gone, as its programs see it, while the test's own connection stays: the server
// ends the connection of every other client.
namespace VloXServerLoss {

// Ends the connection of every client of the X server that DISPLAY names but those of this
// process, found through the server's record of its clients' process ids (the X-Resource
// extension). Each such program sees what it sees when the server ends: Qt's xcb plugin calls
// exit(1). Returns once the server has carried it out: the number of clients ended, or -1 when
// the server could not be asked.
int dropOtherClients();

} // namespace VloXServerLoss
