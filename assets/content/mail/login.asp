<html>
<head><title>Orvik Web Mail</title></head>
<body bgcolor="#ffffff" text="#000000">
<h2>Orvik Web Mail</h2>
<p>You are signed in to your mailbox. There are no new messages.</p>
<hr>
<p><a href="/">Orvik home</a> | <a href="/help/">Help</a> | <a href="/services/services.asp">Services</a></p>
</body>
</html>
