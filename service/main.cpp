// orvik-service: one program in place of the service's servers (log-in, presence, notes,
// account, registration, address and translation hosts) and its content host.
//
//   orvik-service [--listen ADDR:PORT] --data DIR [--content DIR]
//                 [--presence-minutes N] [--translate-code NNN] [--verbose]
//   orvik-service accounts --data DIR add NAME PASSWORD | disable NAME | enable NAME | list
//
// It listens on 127.0.0.1:8080 unless told otherwise; port 0 picks a free port, and the first
// line on standard output names the address ("orvik-service: listening on ADDR:PORT").
// DIR/service.db holds accounts, presence and waiting eNotes; every change is committed before
// the reply goes out. The content folder defaults to the source tree's assets/content.
//
// Requests (GET; keys without regard to case; "%XX" decodes to a byte, a "+" stays a plus,
// text is code page 1252). Replies are text lines ending in CR LF, 0xB6 separating fields:
//   /login.asp      Login, Password (scrambled), IPAddress, publickey, RASType, version
//                   -> "success" | "disabled" | "nil"
//   /register.asp   username, password (scrambled), firstname ... ocf
//                   -> "success" | "duplicate" | "failed"
//   /modify.asp     userid, password, mod_userid, mod_useremail, mod_userphone,
//                   mod_userpassword, mod_publickey -> "success" | "nil" | "disabled" | "failed"
//   /lookup.asp     buddy=NAME (repeated) -> one line NAME 0xB6 ADDRESS for each listed user
//                   who is present, then the closing line "end"
//   /refresh.asp    Login, IPAddress, publickey -> "success"
//   /notein.asp     to, From, message, Link -> "success"
//   /getnotes.asp   UserID, Password -> FROM 0xB6 MESSAGE 0xB6 LINK-FIELD per note, oldest
//                   first, then "end"; or "nil" | "disabled"
//   /translate.asp  urltext, lp ("en_fr"), doit, userID -> the translated text, nothing else
//   /IPrequest.asp  -> the caller's address
// Anything else is a file of the content host ("{{host}}" in its text files becomes the host
// the client asked for). A request that cannot be read, or lacks a key its page needs, gets
// 400; a wrong method 405; other methods than GET and HEAD never reach the pages.
//
// Choices where the clients leave the service open:
// - Passwords: the clients send only the scrambled form of the lower-cased, trimmed password.
//   The store keeps a salted PBKDF2 digest of that form and compares digests; the account
//   command scrambles the plain password it is given in the same way.
// - A wrong password and an unknown user both get "nil"; "disabled" is told only to someone
//   who gave the right password.
// - Presence: a log-in or refresh records the reported address (the caller's own address when
//   the reported one is not an address) and the caller's network address. A user is listed
//   by /lookup.asp for --presence-minutes (180) after his last log-in or refresh.
// - /lookup.asp, /refresh.asp and /notein.asp carry no password, so they are answered only
//   where a log-in vouches for the caller: a look-up from an address some enabled user logged
//   in from, a refresh and a note only from the address that user logged in from (403
//   otherwise). An unknown recipient or refreshed user gets 404.
// - eNotes are kept until fetched and handed out once: /getnotes.asp removes what it returns
//   in the same transaction. A CR or LF inside a note becomes 0xB7, the clients' own line
//   mark, so every note stays one reply line.
// - User names follow the sign-up wizard's rule (1 to 20 characters, no blank or
//   #\/:*?"'<>|=) and may not hold control bytes or the bytes the suite's lines use as
//   markers (0xB6, 0xB7, 0xBF, 0xEE, 0xEF, 0xFA..0xFE). Names compare without case.
// - /translate.asp needs doit = --translate-code (417); an unknown pair gets 404. The
//   translator is a small word-by-word phrase book between English and French, German and
//   Spanish.
#include "cli.h"

int main(int argc, char** argv)
{
    return service::Main(argc, argv);
}
