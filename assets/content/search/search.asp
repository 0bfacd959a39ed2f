<html>
<head><title>Orvik Search</title></head>
<body bgcolor="#ffffff" text="#000000">
<h2>Orvik Search</h2>
<p>Search results will show here.</p>
<p>Looking for a chat room? The rooms are on the <a href="/onsite/">Onsite</a> page.</p>
<form action="/search/search.asp" method="get">
<input type="text" name="query"> <input type="hidden" name="engine" value="keywords">
<input type="submit" value="Search">
</form>
<hr>
<p><a href="/">Orvik home</a> | <a href="/help/">Help</a> | <a href="/services/services.asp">Services</a></p>
</body>
</html>
