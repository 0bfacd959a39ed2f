<html>
<head><title>Orvik Services</title></head>
<body bgcolor="#ffffff" text="#000000">
<h2>Orvik Services</h2>
<p>Your Orvik services:</p>
<ul>
<li><a href="/onsite/">Chat rooms</a>: meet people in public rooms.</li>
<li><a href="/news/">News</a>: headlines from our news desks, in your ticker.</li>
<li><a href="/skins/">Skins</a>: give Orvik a new look.</li>
<li><a href="/help/">Help</a>: how everything works.</li>
</ul>
<hr>
<p><a href="/">Orvik home</a> | <a href="/help/">Help</a> | <a href="/services/services.asp">Services</a></p>
</body>
</html>
