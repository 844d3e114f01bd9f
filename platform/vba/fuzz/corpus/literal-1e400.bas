Function Main()
 Main = 1e400 + &H1FFFFFFFF
End Function
